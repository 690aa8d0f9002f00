#include "kestrix/replay/parquet/row_iterator.h"

namespace kestrix::replay::parquet {

RowIterator::RowIterator(std::vector<Source> sources, int64_t num_rows)
    : sources_(std::move(sources)), num_rows_(num_rows) {
  row_.resize(sources_.size());
  for (size_t i = 0; i < sources_.size(); ++i) {
    row_[i].name = sources_[i].name;
    FieldValue& v = row_[i].value;
    switch (sources_[i].shape) {
      case TopField::Shape::Primitive: break;
      case TopField::Shape::Group: v.kind = FieldKind::Group; break;
      case TopField::Shape::List: v.kind = FieldKind::List; break;
      case TopField::Shape::Map: v.kind = FieldKind::Map; break;
    }
    if (sources_[i].shape != TopField::Shape::Primitive) v.data = sources_[i].nested_columns;
  }
}

Result<bool> RowIterator::next() {
  if (!error_.empty()) return error(error_);
  if (read_ >= num_rows_) {
    if (read_ == num_rows_) {
      ++read_;  // check the columns' ends once
      for (Source& s : sources_) {
        if (s.reader.empty()) continue;
        if (Status st = s.reader[0].check_exhausted(); !st) {
          error_ = st.error().message;
          return error(error_);
        }
      }
    }
    return false;
  }
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].reader.empty()) continue;
    ColumnChunkReader& r = sources_[i].reader[0];
    if (!r.next(row_[i].value)) {
      error_ = r.failed() ? r.error()
                          : "column " + sources_[i].name + " ends after " + std::to_string(read_) + " of " +
                                std::to_string(num_rows_) + " rows";
      return error(error_);
    }
  }
  ++read_;
  return true;
}

}  // namespace kestrix::replay::parquet
