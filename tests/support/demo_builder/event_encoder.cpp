/*
 * Keeps the event descriptors of a script and turns its events into messages that match them. Each
 * descriptor is stored twice, as given for the lookups of encode and as a message for the list
 * that is sent, so both stay in the same order. An event can be encoded only after its descriptor
 * was added. Encoding changes no member, so a refused event leaves the encoder as it was.
 */
#include "tests/support/demo_builder/event_encoder.h"

namespace vantora::testing {

using tessel::ParserError;

void EventEncoder::add(const EventDescriptorSpec& descriptor) {
  descriptors_.push_back(descriptor);
  tessel::proto::CSvcMsgGameEventListDescriptorT d;
  d.eventid = descriptor.id;
  d.name = descriptor.name;
  for (const EventKeySpec& key : descriptor.keys) {
    tessel::proto::CSvcMsgGameEventListKeyT k;
    k.type = key.type;
    k.name = key.name;
    d.keys.push_back(std::move(k));
  }
  list_.descriptors.push_back(std::move(d));
}

tessel::Result<tessel::proto::CSvcMsgGameEvent> EventEncoder::encode(const GameEventSpec& event) const {
  const EventDescriptorSpec* descriptor = nullptr;
  // The loop runs to the end, so of two descriptors with one name the later one is used.
  for (const EventDescriptorSpec& d : descriptors_)
    if (d.name == event.name) descriptor = &d;
  if (descriptor == nullptr) return ParserError::io("demo script: undeclared game event " + event.name);
  // Equal counts are what keeps the index into keys below within range.
  if (descriptor->keys.size() != event.values.size())
    return ParserError::io("demo script: game event " + event.name + " needs " +
                           std::to_string(descriptor->keys.size()) + " values");
  tessel::proto::CSvcMsgGameEvent message;
  message.eventid = descriptor->id;
  for (size_t i = 0; i < event.values.size(); ++i) {
    const int32_t type = descriptor->keys[i].type;
    const EventValue& v = event.values[i];
    tessel::proto::CSvcMsgGameEventKeyT key;
    key.type = type;
    // Becomes true only where the value holds exactly the kind that the key type takes. Nothing is
    // converted: an int32_t given for a float key is refused, even if the number would fit.
    bool fits = false;
    switch (type) {
      case kEventKeyString:
        if (auto* s = std::get_if<std::string>(&v)) key.val_string = *s, fits = true;
        break;
      case kEventKeyFloat:
        if (auto* f = std::get_if<float>(&v)) key.val_float = *f, fits = true;
        break;
      case kEventKeyLong:
      case kEventKeyPlayerPawn:
        if (auto* n = std::get_if<int32_t>(&v)) key.val_long = *n, fits = true;
        break;
      case kEventKeyShort:
      case kEventKeyPlayerController:
        if (auto* n = std::get_if<int32_t>(&v)) key.val_short = *n, fits = true;
        break;
      case kEventKeyByte:
        if (auto* n = std::get_if<int32_t>(&v)) key.val_byte = *n, fits = true;
        break;
      case kEventKeyBool:
        if (auto* b = std::get_if<bool>(&v)) key.val_bool = *b, fits = true;
        break;
      case kEventKeyUint64:
        if (auto* u = std::get_if<uint64_t>(&v)) key.val_uint64 = *u, fits = true;
        break;
      // An unknown key type leaves fits false and so ends in the same error as a wrong kind.
      default:
        break;
    }
    if (!fits)
      return ParserError::io("demo script: value " + std::to_string(i) + " of " + event.name +
                             " does not fit key type " + std::to_string(type));
    message.keys.push_back(std::move(key));
  }
  return message;
}

}  // namespace vantora::testing
