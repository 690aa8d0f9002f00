// Template bodies of ListDelta; included at the end of list_delta.h only.
#pragma once


namespace tessel::usercmd {

// The pointer aims into pending_, so a later push_back can invalidate it; apply_element therefore
// looks it up again for each entry. Null means the index has no edit yet in this apply.
template <class Entry>
PendingEntry<Entry>* ListDelta<Entry>::find_pending(uint64_t index) {
  // A command edits a handful of entries; a scan beats any index structure.
  for (PendingEntry<Entry>& p : pending_) {
    if (p.index == index) return &p;
  }
  return nullptr;
}

// length and header_seen are passed by reference because one apply spans several elements: a
// second header fails even when it arrives in a later element.
template <class Entry>
bool ListDelta<Entry>::apply_element(std::span<const uint8_t> bytes, size_t old_length, uint64_t& length,
                                     bool& header_seen, const std::vector<Entry>& list, EntryMerge<Entry> merge) {
  ListDeltaElement element(bytes);
  if (const std::optional<uint64_t> header = element.take_header()) {
    if (header_seen || *header > kMaxListDeltaLength) return false;
    header_seen = true;
    length = *header;
    // Entries of earlier elements were checked against the old length only. After an edit of index
    // 1, a header of 1 fails here, because 1 >= 1.
    for (const PendingEntry<Entry>& p : pending_) {
      if (p.index >= length) return false;
    }
  }
  uint64_t index = 0;
  std::span<const uint8_t> payload;
  while (element.next_entry(index, payload)) {
    if (index >= length) return false;
    PendingEntry<Entry>* p = find_pending(index);
    if (p == nullptr) {
      const auto at = static_cast<uint32_t>(index);
      // The list is not resized yet, so an index from old_length up to length has no element to
      // copy and starts from an empty Entry.
      pending_.push_back(PendingEntry<Entry>{at, index < old_length ? list[at] : Entry{}});
      p = &pending_.back();
    }
    if (!merge(p->entry, payload)) return false;
  }
  return !element.malformed();
}

// Edits gather in pending_ and the list is written only after every element has passed, so a
// failure leaves it untouched.
template <class Entry>
bool ListDelta<Entry>::apply(std::vector<Entry>& list, std::span<const proto::wire::ProtoBytes> elements,
                             EntryMerge<Entry> merge) {
  pending_.clear();
  changed_ = false;
  const size_t old_length = list.size();
  uint64_t length = old_length;
  bool header_seen = false;
  for (const proto::wire::ProtoBytes& element : elements) {
    if (element.empty()) continue;
    if (!apply_element(element.bytes(), old_length, length, header_seen, list, merge)) {
      pending_.clear();
      return false;
    }
  }
  list.resize(static_cast<size_t>(length));
  for (const PendingEntry<Entry>& p : pending_) list[p.index] = p.entry;
  changed_ = length != old_length || !pending_.empty();
  return true;
}

}  // namespace tessel::usercmd
