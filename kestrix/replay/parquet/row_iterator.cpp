/*
 * Turns the batches of a RowBatchReader into single rows over all top-level fields. The
 * constructor hands the decoders to the batch reader and prepares one row whose names and nested
 * values stay fixed. From then on next only overwrites the plain fields, fetching a new batch when
 * the current one is used up.
 */
#include "kestrix/replay/parquet/row_iterator.h"

namespace kestrix::replay::parquet {

namespace {

std::vector<RowBatchReader::Column> decoded_columns(std::vector<RowIterator::Source>& sources) {
  std::vector<RowBatchReader::Column> columns;
  for (RowIterator::Source& s : sources) {
    // The name is copied because the constructor still moves it into fields_. Moving the reader
    // out leaves its vector with one element, so empty() still tells the fields apart afterwards.
    if (!s.reader.empty()) columns.push_back({s.name, std::move(s.reader[0])});
  }
  return columns;
}

}  // namespace

RowIterator::RowIterator(std::vector<Source> sources, int64_t num_rows)
    : batches_(decoded_columns(sources), num_rows) {
  row_.resize(sources.size());
  size_t column = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    // Only decoded fields take a column number: plain, nested, plain becomes 0, kNested, 1.
    const bool nested = sources[i].shape != TopField::Shape::Primitive || sources[i].reader.empty();
    fields_.push_back({std::move(sources[i].name), std::move(sources[i].nested_columns), nested ? kNested : column,
                       nested ? LeafValues() : batches_.reader(column).values()});
    if (!nested) ++column;
  }
  // A separate pass, since the row's names are views into fields_ and growing that vector could
  // move the strings.
  for (size_t i = 0; i < sources.size(); ++i) {
    row_[i].name = fields_[i].name;
    FieldValue& v = row_[i].value;
    switch (sources[i].shape) {
      case TopField::Shape::Primitive: break;
      case TopField::Shape::Group: v.kind = FieldKind::Group; break;
      case TopField::Shape::List: v.kind = FieldKind::List; break;
      case TopField::Shape::Map: v.kind = FieldKind::Map; break;
    }
    if (sources[i].shape != TopField::Shape::Primitive) v.data = fields_[i].nested_columns;
  }
  batch_.resize(batches_.column_count());
}

Result<bool> RowIterator::next() {
  if (row_in_batch_ == batches_.rows()) {
    Result<bool> more = batches_.next();
    if (!more || !*more) return more;
    for (size_t c = 0; c < batch_.size(); ++c) batch_[c] = batches_.column(c);
    row_in_batch_ = 0;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldSource& f = fields_[i];
    if (f.column != kNested) row_[i].value = f.values.value(batch_[f.column], row_in_batch_);
  }
  ++row_in_batch_;
  return true;
}

}  // namespace kestrix::replay::parquet
