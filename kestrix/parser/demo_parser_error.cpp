/*
 * Turns parser errors into text. display() starts with the kind's name and adds a payload in
 * parentheses for some kinds: a number for UnknownDemoCmd, or a quoted and escaped string for the
 * kinds that error_kind_has_text accepts. The quoting decodes the text as UTF-8 one character at a
 * time, so broken bytes and control characters in a message cannot corrupt the output.
 */
#include "kestrix/parser/demo_parser_error.h"

#include <cstdio>

namespace kestrix {

// display() prints these names, so changing one changes the messages users see. Without a default
// case, compilers can warn about an enumerator that has no name yet.
const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Cancelled: return "Cancelled";
    case ErrorKind::ClassMapperNotFoundFirstPass: return "ClassMapperNotFoundFirstPass";
    case ErrorKind::FieldNoDecoder: return "FieldNoDecoder";
    case ErrorKind::OutOfBitsError: return "OutOfBitsError";
    case ErrorKind::OutOfBytesError: return "OutOfBytesError";
    case ErrorKind::FailedByteRead: return "FailedByteRead";
    case ErrorKind::UnknownPathOP: return "UnknownPathOP";
    case ErrorKind::EntityNotFound: return "EntityNotFound";
    case ErrorKind::ClassNotFound: return "ClassNotFound";
    case ErrorKind::MalformedMessage: return "MalformedMessage";
    case ErrorKind::StringTableNotFound: return "StringTableNotFound";
    case ErrorKind::Source1DemoError: return "Source1DemoError";
    case ErrorKind::DemoEndsEarly: return "DemoEndsEarly";
    case ErrorKind::UnknownFile: return "UnknownFile";
    case ErrorKind::IncorrectMetaDataProp: return "IncorrectMetaDataProp";
    case ErrorKind::UnknownPropName: return "UnknownPropName";
    case ErrorKind::GameEventListNotSet: return "GameEventListNotSet";
    case ErrorKind::PropTypeNotFound: return "PropTypeNotFound";
    case ErrorKind::GameEventUnknownId: return "GameEventUnknownId";
    case ErrorKind::UnknownPawnPrefix: return "UnknownPawnPrefix";
    case ErrorKind::UnknownEntityHandle: return "UnknownEntityHandle";
    case ErrorKind::ClsIdOutOfBounds: return "ClsIdOutOfBounds";
    case ErrorKind::UnknownGameEventVariant: return "UnknownGameEventVariant";
    case ErrorKind::FileNotFound: return "FileNotFound";
    case ErrorKind::NoEvents: return "NoEvents";
    case ErrorKind::DecompressionFailure: return "DecompressionFailure";
    case ErrorKind::NoSendTableMessage: return "NoSendTableMessage";
    case ErrorKind::UserIdNotFound: return "UserIdNotFound";
    case ErrorKind::EventListFallbackNotFound: return "EventListFallbackNotFound";
    case ErrorKind::VoiceDataWriteError: return "VoiceDataWriteError";
    case ErrorKind::UnknownDemoCmd: return "UnknownDemoCmd";
    case ErrorKind::IllegalPathOp: return "IllegalPathOp";
    case ErrorKind::VectorResizeFailure: return "VectorResizeFailure";
    case ErrorKind::ImpossibleCmd: return "ImpossibleCmd";
    case ErrorKind::UnkVoiceFormat: return "UnkVoiceFormat";
    case ErrorKind::MalformedVoicePacket: return "MalformedVoicePacket";
  }
  // Reached only when the value is not one of the enumerators above.
  return "?";
}

// Decides whether display() shows the stored text. A kind left out prints its bare name even if it
// carries text. UnknownDemoCmd is not listed because its payload is a number.
bool error_kind_has_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FailedByteRead:
    case ErrorKind::DemoEndsEarly:
    case ErrorKind::UnknownPropName:
    case ErrorKind::PropTypeNotFound:
    case ErrorKind::GameEventUnknownId:
    case ErrorKind::UnknownPawnPrefix:
    case ErrorKind::UnknownEntityHandle:
    case ErrorKind::UnknownGameEventVariant:
    case ErrorKind::FileNotFound:
    case ErrorKind::DecompressionFailure:
    case ErrorKind::EventListFallbackNotFound:
    case ErrorKind::VoiceDataWriteError:
      return true;
    default:
      return false;
  }
}

// With 3 bytes left and 10 requested the text ends in "stream: 3, requested bytes: 10".
DemoParserError DemoParserError::failed_byte_read(uint64_t bytes_left, uint64_t requested) {
  return with_text(ErrorKind::FailedByteRead, "Failed to read message/command. bytes left in stream: " +
                                                  std::to_string(bytes_left) +
                                                  ", requested bytes: " + std::to_string(requested));
}

namespace {

// Decodes one UTF-8 scalar at text[i]; returns its length (0 when the bytes are no valid
// sequence, in which case the byte is shown as U+FFFD).
size_t utf8_scalar(std::string_view text, size_t i, uint32_t& cp) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The lead byte gives the length. Continuation bytes (0x80 to 0xBF) cannot start a character,
  // and 0xC0 and 0xC1 could only start overlong forms, so they yield 0.
  size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  // Lead bytes above 0xF4 would exceed U+10FFFF. The size test stops a sequence cut off by the end
  // of the text before the loop reads past it.
  if (len == 0 || b0 > 0xF4 || i + len > text.size()) return 0;
  // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
  // and 4.
  cp = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits. E2 82 AC gives 0x2, then 0x82, then 0x20AC, the euro sign.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects what the lead byte alone cannot: overlong three- and four-byte forms, values above
  // U+10FFFF, and surrogates.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// Characters shown escaped: the control characters (C0, DEL, C1) and the format and
// separator characters that print as nothing.
bool printable(uint32_t cp) {
  // Tab, carriage return, line feed and NUL do not get this far, because append_quoted_debug gives
  // them short escapes first.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF)
    return false;
  return true;
}

}  // namespace

void append_quoted_debug(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = 0;
    size_t len = utf8_scalar(text, i, cp);
    if (len == 0) {
      // These bytes are U+FFFD in UTF-8. Only one input byte is skipped, so decoding resumes at
      // the next one: a text ending in E2 82 shows two replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (printable(cp)) {
          // Copies the original bytes, which were just validated, so nothing has to be encoded
          // again.
          out.append(text.substr(i, len));
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", cp);
          out += buf;
        }
    }
    i += len;
  }
  out += '"';
}

std::string DemoParserError::display() const {
  // For example, EntityNotFound stays bare, while UnknownDemoCmd with number 99 gives
  // UnknownDemoCmd(99).
  std::string out = error_kind_name(kind_);
  if (kind_ == ErrorKind::UnknownDemoCmd) {
    out += '(';
    out += std::to_string(number_);
    out += ')';
  } else if (error_kind_has_text(kind_)) {
    out += '(';
    append_quoted_debug(out, text_);
    out += ')';
  }
  return out;
}

}  // namespace kestrix
