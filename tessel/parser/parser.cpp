/*
 * Opens a demo and leaves the parser ready to run from its first frame. The public factories all
 * lead to one opening step, which checks the magic, follows the header's offset to the file info,
 * decodes that into the context and seeks back to the end of the header. Observers are registered
 * afterwards, each widening the union of interests that decides what is notified.
 */
#include "tessel/parser/parser.h"

#include <array>
#include <cstring>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/frame_header.h"

namespace tessel::parser {
namespace {

// Reads n bytes at `offset`; bytes missing at the end of the data stay zero.
Result<std::array<uint8_t, 8>> read_at(stream::SeekableReader& reader, uint64_t offset, size_t n) {
  // The zero fill turns a short read into padded bytes instead of an error. The array limits n to
  // 8.
  std::array<uint8_t, 8> out{};
  VANTORA_TRY(reader.seek(offset));
  VANTORA_ASSIGN_OR_RETURN(size_t got, reader.read_up_to(std::span<uint8_t>(out.data(), n)));
  (void)got;
  return out;
}

}  // namespace

Parser::Parser(stream::SeekableReader reader, Context context)
    : reader_(std::move(reader)),
      field_reader_(std::make_unique<entity::FieldReader>()),
      context_(std::move(context)) {}

Result<Parser> Parser::from_file(const std::string& path) { return open(stream::SeekableReader::open_file(path)); }

Result<Parser> Parser::from_reader(std::unique_ptr<stream::ByteSource> source) {
  return open(stream::SeekableReader::create(std::move(source)));
}

Result<Parser> Parser::from_bytes(std::span<const uint8_t> demo) {
  // Input shorter than the header is refused before a source is made for it.
  if (demo.size() < stream::kDemoHeaderSize) return ParserError::wrong_magic();
  return from_reader(std::make_unique<stream::MemorySource>(demo));
}

// Takes the Result itself, so the factories need not check it and a failure to open the source
// reaches the caller unchanged.
Result<Parser> Parser::open(Result<stream::SeekableReader> opened) {
  if (!opened.has_value()) return std::move(opened).error();
  stream::SeekableReader reader = std::move(opened).value();

  VANTORA_ASSIGN_OR_RETURN(auto magic, read_at(reader, 0, 8));
  if (stream::demo_stamp(magic) != stream::DemoStamp::Source2) return ParserError::wrong_magic();

  VANTORA_ASSIGN_OR_RETURN(auto offset_bytes, read_at(reader, stream::kFileInfoOffsetPos, 4));
  // Little-endian whatever the host's byte order: FF FF 00 00 gives 65535.
  const uint32_t file_info_offset =
      static_cast<uint32_t>(offset_bytes[0]) | static_cast<uint32_t>(offset_bytes[1]) << 8 |
      static_cast<uint32_t>(offset_bytes[2]) << 16 | static_cast<uint32_t>(offset_bytes[3]) << 24;
  // Checked only when the source knows its size. An offset equal to the size fails too, as no byte
  // is left there.
  if (auto size = reader.source().size(); size && file_info_offset >= *size) return ParserError::replay_encoding();

  VANTORA_TRY(reader.seek(file_info_offset));
  VANTORA_ASSIGN_OR_RETURN(auto frame, reader.read_next_message());
  if (!frame) return ParserError::replay_encoding();

  // The file info's text fields view its payload, which the context keeps.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(frame->payload));
  proto::CDemoFileInfo info;
  // Decodes from the shared buffer, since the frame's payload was moved into it and the text views
  // must point at bytes that stay alive.
  VANTORA_TRY(proto::decode(std::span<const uint8_t>(*bytes), info));

  // The run starts at the first frame, so it meets the file-info frame again in its place.
  VANTORA_TRY(reader.seek(stream::kDemoHeaderSize));
  return Parser(std::move(reader), Context(std::move(info), std::move(bytes)));
}

// The order of registration is the order of notification. The interests are the copy taken at
// registration, so a later change in the observer's answer has no effect.
void Parser::register_observer(std::shared_ptr<CellBorrows> cell, Observer* observer, Interests interests) {
  interests_.insert(interests);
  observers_.push_back(RegisteredObserver{std::move(cell), observer, interests});
}

}  // namespace tessel::parser
