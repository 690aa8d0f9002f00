#include "kestrix/parser/second_pass/entities/packet_entities.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/second_pass/entities/packet_entities_message.h"
#include "kestrix/parser/second_pass/entities/path_walker.h"
#include "kestrix/parser/second_pass/events/custom_events.h"
#include "kestrix/parser/second_pass/fields/decoder_inl.h"
#include "kestrix/parser/second_pass/fields/field_nodes.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/entity/entity_entries.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;
using tessel::stream::SliceReader;

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Whether the id is an entry of the purchase-record space starting at `base`.
bool in_range(uint32_t id, uint32_t base) { return id >= base && id - base < first_pass::kPurchaseRecordEntries; }

bool is_item_attribute_id(uint32_t id) {
  static_assert(first_pass::kWeaponAttributeValueBase % first_pass::kItemAttributeSlots == 0 &&
                first_pass::kWeaponAttributeDefinitionBase % first_pass::kItemAttributeSlots == 0 &&
                first_pass::kPawnAttributeValueBase % first_pass::kItemAttributeSlots == 0 &&
                first_pass::kPawnAttributeDefinitionBase % first_pass::kItemAttributeSlots == 0);
  const uint32_t block = id & ~(first_pass::kItemAttributeSlots - 1);
  return block == first_pass::kWeaponAttributeValueBase || block == first_pass::kWeaponAttributeDefinitionBase ||
         block == first_pass::kPawnAttributeValueBase || block == first_pass::kPawnAttributeDefinitionBase;
}

// Writes one debug line under the process's standard-output lock.
void print_debug_line(const std::string& line) {
  static std::mutex stdout_lock;
  std::lock_guard lock(stdout_lock);
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// The renamed display name for the updated-field list, or nothing. A field of a class the prop
// controller does not walk has only its bare field name, which names no prop: it is not listed
// (renaming it would list "Grenade." for an observer's flash fields).
std::optional<std::string> updated_field_name(const std::string& full_name) {
  const std::string_view n(full_name);
  if (n.find('.') == std::string_view::npos) return std::nullopt;
  const std::string_view first = n.substr(0, n.find('.'));
  const bool grenade = is_grenade_name(n);
  if (first != "CCSTeam" && first != "CCSPlayerPawn" && first != "CCSGameRulesProxy" &&
      first != "CCSPlayerController") {
    const bool weapon_like = ((has(first, "Weapon") || has(first, "AK")) && !has(first, "Player")) || has(first, "CDEagle");
    if (!weapon_like && !grenade) return std::nullopt;
  }
  const size_t dot = n.find('.');
  const std::string rest = dot == std::string_view::npos ? std::string() : std::string(n.substr(dot + 1));
  if (grenade) return "Grenade." + rest;
  if (first_pass::is_weapon_class(n)) return "Weapon." + rest;
  return full_name;
}


void queue_markers(EntityRecord& entity, uint32_t id, uint8_t flags, const Variant& value, bool from_full_packet,
                   MarkerList& markers) {
  if (entity.kind == EntityKind::PlayerController && (flags & kFlagControllerIdentity) != 0) {
    EntityChangeMarker marker;
    marker.kind = MarkerKind::PlayerIdentity;
    marker.entity_index = entity.entity_index;
    markers.push_back(std::move(marker));
  }
  if (from_full_packet) return;
  if ((flags & kFlagRoundEndCount) != 0) {
    EntityChangeMarker marker;
    marker.kind = MarkerKind::RoundEndCountChange;
    if (const Variant* old = entity.props.find(id)) marker.old_value = *old;
    marker.value = value;
    markers.push_back(std::move(marker));
  }
  if ((flags & kFlagWinReason) != 0 && value.kind() == VariantKind::I32) {
    EntityChangeMarker marker;
    marker.kind = MarkerKind::RoundWinReason;
    marker.reason = value.get<VariantKind::I32>();
    markers.push_back(std::move(marker));
  }
  if ((flags & kFlagRoundStart) != 0) markers.push_back({MarkerKind::RoundStart, {}, {}, 0, 0, 0});
  if ((flags & kFlagMatchEnd) != 0) markers.push_back({MarkerKind::MatchEnd, {}, {}, 0, 0, 0});
  if (id < first_pass::kPurchaseCountBase) return;
  MarkerKind kind;
  if (in_range(id, first_pass::kSellbackCostBase)) kind = MarkerKind::SellbackCost;
  else if (in_range(id, first_pass::kSellbackItemBase)) kind = MarkerKind::SellbackItem;
  else if (in_range(id, first_pass::kPurchaseCountBase)) kind = MarkerKind::PurchaseCount;
  else if (in_range(id, first_pass::kSellbackDefinitionBase)) kind = MarkerKind::SellbackDefinition;
  else if (in_range(id, first_pass::kPurchaseDefinitionBase)) kind = MarkerKind::PurchaseDefinition;
  else return;
  markers.push_back({kind, {}, value, 0, entity.entity_index, id});
}

// Removes the attribute entries past a shrunk attribute list's new length.
void trim_item_attributes(SecondPassParser& parser, EntityRecord& entity, const ClassNodes& cls,
                          const FieldNode& vector_node, const Variant& length) {
  const FieldNode& element = cls.nodes[vector_node.first];
  if (element.kind != FieldNodeKind::Serializer || length.kind() != VariantKind::U32) return;
  bool has_w1 = false, has_w2 = false, has_p1 = false, has_p2 = false;
  for (uint32_t i = 0; i < element.count; ++i) {
    const FieldNode& f = cls.nodes[element.first + i];
    if (f.kind != FieldNodeKind::Value) continue;
    const uint32_t id = f.prop_id;
    has_w1 |= id == first_pass::kWeaponAttributeValueBase;
    has_w2 |= id == first_pass::kWeaponAttributeDefinitionBase;
    has_p1 |= id == first_pass::kPawnAttributeValueBase;
    has_p2 |= id == first_pass::kPawnAttributeDefinitionBase;
  }
  uint32_t base1 = 0, base2 = 0;
  if (has_w1 && has_w2) {
    base1 = first_pass::kWeaponAttributeValueBase;
    base2 = first_pass::kWeaponAttributeDefinitionBase;
  } else if (has_p1 && has_p2) {
    base1 = first_pass::kPawnAttributeValueBase;
    base2 = first_pass::kPawnAttributeDefinitionBase;
  } else {
    return;
  }
  const uint32_t n = length.get<VariantKind::U32>();
  if (n > 63) return;
  bool removed = false;
  for (uint32_t i = n; i < 64; ++i) {
    removed |= entity.props.remove(base1 + i).has_value();
    removed |= entity.props.remove(base2 + i).has_value();
  }
  if (removed) {
    entity.item_version += 1;
    parser.entity_state_version += 1;
  }
}

void record_choice(EntityRecord& e, const FieldPath& p, uint32_t depth, uint32_t type_index) {
  for (PointerChoice& c : e.pointer_choices) {
    if (names_pointer(c, p, depth)) {
      c.type_index = type_index;
      return;
    }
  }
  PointerChoice c;
  for (uint32_t k = 0; k <= depth; ++k) c.path[k] = p.components[k];
  c.depth = depth;
  c.type_index = type_index;
  e.pointer_choices.push_back(c);
}

}  // namespace

bool is_grenade_name(std::string_view name) {
  if (has(name, "CCSPlayer")) return false;
  for (std::string_view w : {"Molo", "Inc", "Infer", "Projectile", "Grenade", "Flash"})
    if (has(name, w)) return true;
  return false;
}

std::optional<uint32_t> derive_prop_id(uint32_t id, const FieldPath& path) {
  if (id < first_pass::kMyWeaponsBase) return id;
  const uint64_t last = path.last;
  // Components past `last` count as 0 (the path's slots there keep older values).
  auto c = [&](size_t k) { return k <= last ? uint32_t{path.components[k]} : 0u; };
  if (id == first_pass::kReserveAmmoPropId) {
    if (last == 1 && c(1) <= 1) return id + c(1);
    return std::nullopt;
  }
  // Element k of an array-like field is base + 1 + k.
  if (id == first_pass::kMyWeaponsBase) return last != 1 ? id + 1 + c(2) : id;
  if (id == first_pass::kVoxelFrameDataBase)
    return last >= 1 && c(last) < first_pass::kVoxelFrameDataElements ? id + 1 + c(last) : id;
  if (id == first_pass::kFirePositionsBase || id == first_pass::kFireIsBurningBase ||
      id == first_pass::kFireParentPositionsBase)
    return last >= 1 && c(last) < first_pass::kFireCellElements ? id + 1 + c(last) : id;
  if (id == first_pass::kWeaponAttributeValueBase || id == first_pass::kWeaponAttributeDefinitionBase ||
      id == first_pass::kPawnAttributeValueBase || id == first_pass::kPawnAttributeDefinitionBase)
    return id + c(1);
  if (id == first_pass::kAmmoPropId)
    return c(2) == first_pass::kFlashbangAmmoSlot ? first_pass::kFlashbangAmmoPropId : id;
  if (c(1) != 1) {
    for (uint32_t base : {first_pass::kPurchaseCountBase, first_pass::kSellbackDefinitionBase,
                          first_pass::kSellbackCostBase, first_pass::kSellbackItemBase,
                          first_pass::kPurchaseDefinitionBase})
      if (in_range(id, base)) return base + c(2);
  }
  return id;
}

namespace {

bool is_entity_state(uint8_t flags, uint32_t id, uint32_t base_id) {
  return (flags & kFlagEntityState) != 0 || id == first_pass::kMyWeaponsBase || id == first_pass::kFlashbangAmmoPropId ||
         base_id == first_pass::kMyWeaponsBase;
}

// What every update of one message shares, read from the parser once per message.
struct UpdateSetup {
  explicit UpdateSetup(SecondPassParser& p)
      : parser(p),
        special(p.special_id_flags.data()),
        special_count(p.special_id_flags.size()),
        filter(p.decode_filter ? p.decode_filter->data() : nullptr),
        filter_count(p.decode_filter ? p.decode_filter->size() : 0),
        sparse(p.sparse_columns ? &*p.sparse_columns : nullptr),
        slow_steps(p.debug_print),
        names(p.collect_field_names) {
  }

  SecondPassParser& parser;
  const uint8_t* special;  // special-id flags by prop id
  size_t special_count;
  const uint8_t* filter;  // the row-channel filter by prop id, or null
  size_t filter_count;
  SparseScalarColumns* sparse;
  bool slow_steps;  // debug lines wanted: every path takes the general route
  bool names;       // the updated fields' names are collected
  DemoParserError error{ErrorKind::FieldNoDecoder};  // why the last failed update failed
};

// What one update's general paths need beside the setup.
struct UpdateScope {
  UpdateSetup& setup;
  const ClassNodes& cls;
  SliceReader& reader;
  EntityRecord& entity;
  int32_t entity_index;
  bool from_full_packet;
  bool creating;
  MarkerList& markers;
};

// A path whose node takes the general route, or any path while debug lines or field names
// are wanted: derived prop ids, pointer choices, vector lengths, markers and the slow steps.
// Out of line, so the common loop keeps one inline decode site. False with `scope.setup.error`
// set on failure.
[[gnu::noinline]] bool decode_general_field(const UpdateScope& scope, const FieldPath& p, const FieldNode& node) {
  SecondPassParser& parser = scope.setup.parser;
  SliceReader& reader = scope.reader;
  EntityRecord& entity = scope.entity;
  Variant& scratch = parser.scratch_value;
  const bool slow_steps = scope.setup.slow_steps;
  DemoParserError& error = scope.setup.error;
  if (node.kind != FieldNodeKind::Value && node.kind != FieldNodeKind::Vector && node.kind != FieldNodeKind::Pointer) {
    error = DemoParserError(ErrorKind::FieldNoDecoder);
    return false;
  }
  const DecoderKind decoder_kind = node.decoder_kind;
  bool has_leaf = node.has_leaf;
  const uint32_t base_id = node.prop_id;
  uint32_t id = base_id;
  if (has_leaf && base_id >= first_pass::kMyWeaponsBase) {
    const auto derived = derive_prop_id(base_id, p);
    if (derived) id = *derived;
    else has_leaf = false;
  }
  const uint8_t flags = has_leaf ? special_id_flags(parser.special_id_flags, id) : 0;
  auto decode_into = [&](Variant& out) {
    return decode_value_inline(*node.value, reader, out, &error) == DecodeStatus::Decoded;
  };

  // The row-channel parse reads the bits of small-id fields it does not need and keeps nothing.
  if (has_leaf && parser.decode_filter && id < first_pass::kFieldPropIdEnd) {
    const auto& filter = *parser.decode_filter;
    if (id >= filter.size() || filter[id] == 0) return decode_into(scratch);
  }

  // A stored value that nothing else looks at is decoded straight into the entity's prop map.
  if (has_leaf && node.should_parse && node.kind == FieldNodeKind::Value && !slow_steps &&
      (flags & ~kFlagItemIdentity & ~kFlagEntityState) == 0 && id < first_pass::kPurchaseCountBase &&
      decoder_kind != DecoderKind::GameModeRulesDecoder) {
    const bool item = is_item_attribute_id(id) || (flags & kFlagItemIdentity) != 0;
    if (item || is_entity_state(flags, id, base_id)) parser.entity_state_version += 1;
    Variant& stored = entity.props.slot(id);
    if (!decode_into(stored)) return false;
    if (parser.sparse_columns) parser.sparse_columns->write(scope.entity_index, id, stored);
    if (item) entity.item_version += 1;
    return true;
  }

  // Neither stored nor looked at (no prop, a prop the parse does not keep, no markers).
  if (!slow_steps && node.kind == FieldNodeKind::Value && decoder_kind != DecoderKind::GameModeRulesDecoder &&
      (!has_leaf || (!node.should_parse && flags == 0 && id < first_pass::kPurchaseCountBase)))
    return decode_into(scratch);

  // A polymorphic pointer's type choice steers the later paths through it.
  if (decoder_kind == DecoderKind::GameModeRulesDecoder) {
    const PolymorphicPointer ptr = read_polymorphic_pointer(reader);
    if (node.kind == FieldNodeKind::Pointer)
      record_choice(entity, p, static_cast<uint32_t>(p.last), ptr.type_index);
    scratch = Variant::boolean(ptr.present);
  } else if (!decode_into(scratch)) {
    return false;
  }

  if (node.kind == FieldNodeKind::Vector) trim_item_attributes(parser, entity, scope.cls, node, scratch);
  if (!scope.creating && has_leaf && (flags != 0 || id >= first_pass::kPurchaseCountBase))
    queue_markers(entity, id, flags, scratch, scope.from_full_packet, scope.markers);
  if (parser.debug_print && node.kind == FieldNodeKind::Value) {
    const FieldNodeSource& source = scope.cls.sources[scope.cls.index_of(node)];
    std::string line = field_path_debug(p);
    line += ' ';
    if (has_leaf) {
      line += "Some(";
      line += FieldInfo{*source.decoder, node.should_parse, id}.debug();
      line += ')';
    } else {
      line += "None";
    }
    line += ' ';
    line += source.full_name;
    line += ' ';
    format_variant_debug(scratch, line);
    line += ' ';
    line += (*parser.server_classes)[entity.class_id].name;
    line += '\n';
    print_debug_line(line);
  }

  if (!has_leaf || !node.should_parse) return true;
  const bool item = is_item_attribute_id(id) || (flags & kFlagItemIdentity) != 0;
  if (item || is_entity_state(flags, id, base_id)) parser.entity_state_version += 1;
  if (parser.sparse_columns) parser.sparse_columns->write(scope.entity_index, id, scratch);
  entity.props.insert(id, scratch);
  if (item) entity.item_version += 1;
  return true;
}

// The listed name of a value node, taken once per node: the name depends on the field alone,
// so the texts are built and hashed the first time the node is updated, not for every value.
[[gnu::noinline]] void take_field_name(SecondPassParser& parser, uint32_t class_id, const ClassNodes& cls,
                                       const FieldNode& node) {
  auto& classes = parser.named_field_nodes;
  if (classes.size() <= class_id) classes.resize(class_id + 1);
  std::vector<bool>& taken = classes[class_id];
  if (taken.empty()) taken.resize(cls.nodes.size());
  const auto at = static_cast<size_t>(&node - cls.nodes.data());
  if (taken[at]) return;
  taken[at] = true;
  if (auto name = updated_field_name(cls.sources[at].full_name)) parser.updated_field_names.insert(std::move(*name));
}

// decode_entity_update over a message's setup: false with `setup.error` set on failure.
bool decode_update(UpdateSetup& setup, SliceReader& reader, int32_t entity_index, size_t path_count,
                   bool from_full_packet, bool creating, MarkerList& markers) {
  SecondPassParser& parser = setup.parser;
  if (entity_index < 0 || static_cast<size_t>(entity_index) >= parser.entity_table.size() ||
      parser.entity_table[static_cast<size_t>(entity_index)].empty()) {
    setup.error = DemoParserError(ErrorKind::EntityNotFound);
    return false;
  }
  EntityRecord& entity = parser.entity_table[static_cast<size_t>(entity_index)];
  if (entity.class_id >= parser.server_classes->size()) {
    setup.error = DemoParserError(ErrorKind::ClassNotFound);
    return false;
  }
  const size_t count = std::min(path_count, parser.field_paths.size());
  const ClassNodes& cls = (*parser.server_classes)[entity.class_id].nodes;
  PathWalker walker(cls, entity);
  const std::vector<bool>* taken_names = nullptr;
  if (setup.names && entity.class_id < parser.named_field_nodes.size())
    taken_names = &parser.named_field_nodes[entity.class_id];
  // Read once: the loop's value stores could alias them as far as the compiler knows.
  const FieldPath* const paths = parser.field_paths.data();
  const uint8_t* const special = setup.special;
  const size_t special_count = setup.special_count;
  const uint8_t* const filter = setup.filter;
  const size_t filter_count = setup.filter_count;
  SparseScalarColumns* const sparse = setup.sparse;
  const bool slow_steps = setup.slow_steps;
  Variant& scratch = parser.scratch_value;

  for (size_t n = 0; n < count; ++n) {
    const FieldPath& p = paths[n];
    const FieldNode* node = walker.resolve(p);
    if (node == nullptr) {
      setup.error = DemoParserError(ErrorKind::IllegalPathOp);
      return false;
    }
    if (setup.names && node->kind == FieldNodeKind::Value) {
      const auto at = static_cast<size_t>(node - cls.nodes.data());
      if (taken_names == nullptr || taken_names->empty() || !(*taken_names)[at]) {
        take_field_name(parser, entity.class_id, cls, *node);
        taken_names = &parser.named_field_nodes[entity.class_id];
      }
    }
    // A plain value (a prop id of its own below the derived ones, no pointer choice) that
    // nothing else looks at: into its prop slot when the parse keeps it, else read past.
    Variant* target = nullptr;
    bool stored = false;
    uint8_t flags = 0;
    if (node->route != FieldNode::Route::General && !slow_steps) {
      const uint32_t id = node->prop_id;
      flags = id < special_count ? special[id] : 0;
      if (filter != nullptr && id <= 99999 && (id >= filter_count || filter[id] == 0)) {
        // The row-channel parse reads the bits of small-id fields it does not need and keeps nothing.
        target = &scratch;
      } else if ((flags & ~kFlagItemIdentity & ~kFlagEntityState) == 0) {
        if (node->route == FieldNode::Route::Store) {
          // Below kMyWeaponsBase only the flagged props are item or entity-state props.
          if (flags != 0) parser.entity_state_version += 1;
          target = &entity.props.slot(id);
          stored = true;
        } else if (flags == 0) {
          target = &scratch;
        }
      }
    }
    if (target == nullptr) {
      const UpdateScope scope{setup, cls, reader, entity, entity_index, from_full_packet, creating, markers};
      if (!decode_general_field(scope, p, *node)) return false;
      continue;
    }
    if (!stored) {
      // Nothing keeps the value: its bits are read past.
      if (read_value_past_inline(*node->value, reader, scratch, &setup.error) != DecodeStatus::Decoded) return false;
      continue;
    }
    if (decode_value_inline(*node->value, reader, *target, &setup.error) != DecodeStatus::Decoded)
      return false;
    if (sparse != nullptr) sparse->write(entity_index, node->prop_id, *target);
    if ((flags & kFlagItemIdentity) != 0) entity.item_version += 1;
  }
  return true;
}

}  // namespace

Result<size_t> decode_entity_update(SecondPassParser& parser, SliceReader& reader, int32_t entity_index,
                                    size_t path_count, bool from_full_packet, bool creating, MarkerList& markers) {
  UpdateSetup setup(parser);
  if (!decode_update(setup, reader, entity_index, path_count, from_full_packet, creating, markers))
    return std::move(setup.error);
  return std::min(path_count, parser.field_paths.size());
}

namespace {

// A create entry: the entity in its slot, its class's baseline, then the entry's own delta.
Status create_entity(SecondPassParser& parser, UpdateSetup& setup, SliceReader& reader, int32_t index,
                     uint32_t class_id, uint32_t serial, size_t classes, MarkerList& markers) {
  if (class_id >= classes) return DemoParserError(ErrorKind::ClassNotFound);
  const first_pass::ClassRecord& cls = (*parser.server_classes)[class_id];
  const EntityKind kind = entity_kind_of_class(cls.name);
  if (kind == EntityKind::Bomb) parser.bomb_entity = static_cast<uint32_t>(index);
  if (kind == EntityKind::GameRulesProxy) parser.rules_entity = static_cast<uint32_t>(index);
  if (kind == EntityKind::Inferno) parser.inferno_entities.insert(index);
  if (kind == EntityKind::Projectile) parser.projectile_entities.insert(index);
  parser.entity_state_version += 1;
  EntityRecord record;
  record.class_id = class_id;
  record.entity_index = static_cast<uint32_t>(index);
  record.serial = serial;
  record.kind = kind;
  parser.item_caches.forget_entity(static_cast<uint32_t>(index));
  // Sized for the props the class's last entity held, so the map does not grow step by step.
  if (class_id < parser.props_by_class.size()) record.props.reserve(parser.props_by_class[class_id]);
  VANTORA_TRY(place_entity(parser.entity_table, index, std::move(record)));
  if (parser.sparse_columns) parser.sparse_columns->forget_entity(index);
  if (const auto baseline = parser.tables.baselines.find(class_id); baseline != parser.tables.baselines.end()) {
    SliceReader baseline_reader(baseline->second);
    MarkerList ignored;
    VANTORA_ASSIGN_OR_RETURN(const size_t count,
                             read_field_paths(parser.field_path_table, baseline_reader, parser.field_paths));
    if (!decode_update(setup, baseline_reader, index, count, false, true, ignored)) return std::move(setup.error);
    if (count != 0 && keeps_player_state(kind)) VANTORA_TRY(update_player_record(parser, index, true));
  }
  // The fields a created entity arrives with are its state, not a change of it: like a full
  // packet's, they queue player-identity markers only (a rules entity created mid-match would
  // otherwise report a round end, a round start and the match end).
  VANTORA_ASSIGN_OR_RETURN(const size_t count, read_field_paths(parser.field_path_table, reader, parser.field_paths));
  if (!decode_update(setup, reader, index, count, true, false, markers)) return std::move(setup.error);
  if (count != 0 && keeps_player_state(kind)) VANTORA_TRY(update_player_record(parser, index, false));
  if (parser.props_by_class.size() <= class_id) parser.props_by_class.resize(class_id + 1, 0);
  uint32_t& seen = parser.props_by_class[class_id];
  seen = std::max(seen, static_cast<uint32_t>(parser.entity_table[static_cast<uint32_t>(index)].props.size()));
  return ok();
}

}  // namespace

Status handle_packet_entities(SecondPassParser& parser, std::span<const uint8_t> payload, bool from_full_packet) {
  if (!parser.parse_entities) return ok();
  VANTORA_ASSIGN_OR_RETURN(const PacketEntitiesFields message, read_packet_entities_fields(payload));
  SliceReader reader(message.entity_data);
  const bool vis_bits = message.visibility_bits;
  const size_t classes = parser.server_classes->empty() ? 0 : parser.server_classes->size() - 1;
  MarkerList markers;
  UpdateSetup setup(parser);

  tessel::entity::EntityEntryReader entries(reader, message.updated_entries,
                                            tessel::entity::class_id_bits(classes),
                                            vis_bits);
  tessel::entity::EntityEntry entry;
  for (;;) {
    const tessel::entity::EntryRead read = entries.next(entry);
    if (read == tessel::entity::EntryRead::Done) break;
    if (read == tessel::entity::EntryRead::Truncated) return DemoParserError(ErrorKind::MalformedMessage);
    if (read == tessel::entity::EntryRead::IndexTooLarge) return DemoParserError(ErrorKind::EntityNotFound);
    const auto index = static_cast<int32_t>(entry.index);
    switch (entry.command) {
      case tessel::entity::EntryCommand::Update: {
        if (entry.visibility_only) break;
        VANTORA_ASSIGN_OR_RETURN(const size_t count,
                                 read_field_paths(parser.field_path_table, reader, parser.field_paths));
        if (!decode_update(setup, reader, index, count, from_full_packet, false, markers))
          return std::move(setup.error);
        if (count != 0 && keeps_player_state(parser.entity_table[static_cast<uint32_t>(index)].kind))
          VANTORA_TRY(update_player_record(parser, index, false));
        break;
      }
      case tessel::entity::EntryCommand::Create:
        VANTORA_TRY(create_entity(parser, setup, reader, index, entry.class_id, entry.serial, classes, markers));
        break;
      case tessel::entity::EntryCommand::Delete:
        parser.entity_state_version += 1;
        parser.projectile_entities.erase(index);
        parser.projectile_rows.erase(static_cast<uint32_t>(index));
        parser.inferno_entities.erase(index);
        delete_entity(parser.entity_table, index);
        if (parser.sparse_columns) parser.sparse_columns->forget_entity(index);
        break;
      case tessel::entity::EntryCommand::Leave: break;  // the entity stays as it is
    }
  }
  if (markers.empty()) return ok();
  return emit_custom_events(parser, std::move(markers));
}

}  // namespace kestrix::second_pass
