/*
 * Locates and loads recorded demos, and walks a demo file at two levels. walk_frames reads frames
 * from disk one by one, and walk_packet_messages builds on it to unpack the messages inside
 * selected frames. Both deliver data through callbacks, whose spans should be copied if they are
 * needed after the callback returns.
 */
#include "kestrix/parser/testing/recordings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/seekable_reader.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/recordings_dir.h"

namespace kestrix::testing {

const std::vector<std::string>& recording_names() {
  static const std::vector<std::string> names = {"14090", "14132", "14150_ag2"};
  return names;
}

std::string recording_path(const std::string& name) { return vantora::testing::recordings_dir() + "/" + name + ".dem"; }
bool recording_exists(const std::string& name) { return std::filesystem::exists(recording_path(name)); }

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void walk_frames(const std::string& path, const std::function<void(const WalkedFrame&)>& on_frame) {
  auto reader = tessel::stream::SeekableReader::open_file(path);
  if (!reader.has_value()) throw std::runtime_error(reader.error().display());
  // Frames begin after the fixed-size file header, so the reader must skip it before the first
  // read.
  if (!reader->seek(tessel::stream::kDemoHeaderSize).has_value()) throw std::runtime_error("seek failed");
  tessel::stream::DemoFrame frame;
  while (true) {
    auto more = reader->read_next_message(frame);
    if (!more.has_value()) throw std::runtime_error(more.error().display());
    // A false value is the normal end of the demo, whereas a missing value is a read error and
    // throws.
    if (!*more) return;
    // The payload belongs to the frame object that the next read fills again.
    on_frame(WalkedFrame{frame.command, static_cast<int32_t>(frame.tick), reader->last_frame_offset(), frame.payload});
  }
}

void walk_packet_messages(const std::string& path, std::initializer_list<uint32_t> commands,
                          const std::function<void(uint32_t, uint32_t, std::span<const uint8_t>)>& on_message) {
  walk_frames(path, [&](const WalkedFrame& f) {
    if (std::find(commands.begin(), commands.end(), f.command) == commands.end()) return;
    tessel::proto::CDemoPacket packet;
    // A packet that does not decode or carries no data is passed over silently, while an error in
    // the frame walk itself throws.
    if (!tessel::proto::decode(f.payload, packet).has_value() || !packet.data) return;
    tessel::stream::SliceReader stream(packet.data->bytes());
    // A message needs an id and a size, and the varint size alone takes at least 8 bits. With 8 or
    // fewer bits left there can be no further message, only padding.
    while (stream.bits_remaining() > 8) {
      const uint32_t id = stream.read_ubit_var();
      const uint32_t size = stream.read_var_u32();
      const std::vector<uint8_t> bytes = stream.read_bytes(size);
      // Checked once after all three reads, before anything is delivered. A failure ends this
      // packet only: its earlier messages have already been reported and the walk goes on with the
      // next frame.
      if (!stream.ok()) return;
      on_message(f.command, id, bytes);
    }
  });
}

std::vector<NamedDemo> recordings_and_built(
    const std::vector<std::pair<std::string, vantora::testing::DemoScript>>& scripts) {
  std::vector<NamedDemo> out;
  // Absent recordings are left out, so the result may hold built demos alone.
  for (const std::string& name : recording_names())
    if (recording_exists(name)) out.push_back({name, read_file(recording_path(name))});
  for (const auto& [name, script] : scripts) {
    auto built = vantora::testing::build_demo(script);
    if (!built.has_value()) throw std::runtime_error(name + ": " + built.error().display());
    out.push_back({name, std::move(built->bytes)});
  }
  return out;
}

}  // namespace kestrix::testing
