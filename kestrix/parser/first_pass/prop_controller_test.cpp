/*
 * Exercises PropController on hand-fed names, without a recording. The tests build a controller
 * from a request (wanted names, other names, states, friendly names), register leaves or custom
 * props on it, then read back the ids, PropInfos and lookup maps. Field ids come from a running
 * counter, so the order of the register calls is part of the expected numbers. One test sends a
 * small hand-made schema through the node builder and the serializer walk, and the last ones check
 * the category and friendly-name lookups on their own.
 */
#include "kestrix/parser/first_pass/prop_controller.h"

#include <gtest/gtest.h>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/second_pass/fields/field_nodes.h"

namespace kestrix::first_pass {
namespace {

// Takes `names` before `states`, while the constructor wants them the other way round; both are
// maps keyed by string, so keep the swap in the call below in mind when adding arguments.
PropController controller(std::vector<std::string> wanted, std::vector<std::string> other = {},
                          std::map<std::string, std::string> names = {},
                          std::map<std::string, second_pass::Variant> states = {}, bool grenades = false) {
  return PropController(std::move(wanted), std::move(other), std::move(states), std::move(names), false, true, grenades,
                        false);
}

// The id `c` gives a value registered as `full_name` at `path`.
PropId registered(PropController& c, const char* full_name, const std::vector<uint32_t>& path = {0}) {
  // A failed registration is reported here without stopping the test, and 0 is returned. Field ids
  // start at 1000, so 0 cannot pass for one of them in the caller's comparison.
  auto id = c.register_field_prop(full_name, path);
  EXPECT_TRUE(id.has_value()) << full_name;
  return id.has_value() ? id.value() : 0;
}

TEST(WeaponClass, Rules) {
  // Containing "Weapon" is not enough: CCSPlayer_WeaponServices and CBasePlayerWeapon are both
  // refused. A name may be a bare class or carry a field path after the dot.
  const std::pair<const char*, bool> cases[] = {
      {"CKnife", true},          {"CDEagle", true},         {"CC4", true},
      {"CInferno", true},        {"CSmokeGrenade", true},   {"CWeaponAK47.m_iClip1", true},
      {"CCSPlayerPawn", false},  {"CCSPlayer_WeaponServices", false}, {"CBasePlayerWeapon", false},
      {"CHEGrenadeProjectile", true}, {"CCSTeam.m_iScore", false}, {"CFlashbang", true},
  };
  for (auto [name, weapon] : cases) EXPECT_EQ(is_weapon_class(name), weapon) << name;
  // A weapon's class is cut from the key, so all weapons share one key per field; other classes
  // keep the full name.
  EXPECT_EQ(prop_key_name("CAK47.m_iClip1"), "m_iClip1");
  EXPECT_EQ(prop_key_name("CCSPlayerPawn.m_iHealth"), "CCSPlayerPawn.m_iHealth");
}

TEST(RegisterFieldProp, IdsInfosAndBases) {
  PropController c = controller({"m_iClip1", "CCSPlayerPawn.m_iHealth", "CEnvSky.m_x", "m_pReserveAmmo",
                                 "CCSPlayerPawn.CCSPlayer_WeaponServices.m_hMyWeapons"},
                                {"CCSPlayerPawn.m_iHealth"}, {{"CCSPlayerPawn.m_iHealth", "health"}});
  // The order of the rows matters, because each registration moves the counter by one even when
  // another id is returned. CDEagle.m_iClip1 uses up 1001 but answers 1000, so m_iHealth gets
  // 1002. The reserve ammo, my-weapons and attribute rows use up 1004 to 1007 and answer with ids
  // from their own spaces.
  const std::pair<const char*, PropId> leaves[] = {
      {"CAK47.m_iClip1", 1000},
      {"CDEagle.m_iClip1", 1000},  // weapons share the key, the counter still moves
      {"CCSPlayerPawn.m_iHealth", 1002},
      {"CEnvSky.m_x", 1003},
      {"CAK47.m_pReserveAmmo", kReserveAmmoPropId},
      {"CCSPlayerPawn.CCSPlayer_WeaponServices.m_hMyWeapons", kMyWeaponsBase},
      {"CAK47.CEconItemAttribute.m_iRawValue32", kWeaponAttributeValueBase},
      {"CCSPlayerPawn.CEconItemAttribute.m_iRawValue32", kPawnAttributeValueBase},
  };
  for (const auto& [name, id] : leaves) EXPECT_EQ(registered(c, name), id) << name;
  // The name map keeps the counter's number, not the kReserveAmmoPropId that the registration
  // returned.
  EXPECT_EQ(c.name_to_id().at("m_pReserveAmmo"), 1004u);
  EXPECT_EQ(c.next_prop_id(), 1008u);

  // Health stands in both the wanted and the other list and so yields two infos, told apart by the
  // flag: true for wanted, false for other. The reserve ammo info holds the special id, while the
  // m_hMyWeapons info keeps the walk's 1005 although its registration answered kMyWeaponsBase.
  const std::vector<PropInfo> expected = {
      {"m_iClip1", "m_iClip1", 1000, true, PropCategory::Other},
      {"CCSPlayerPawn.m_iHealth", "health", 1002, true, PropCategory::Pawn},
      {"CCSPlayerPawn.m_iHealth", "health", 1002, false, PropCategory::Pawn},
      {"m_pReserveAmmo", "m_pReserveAmmo", kReserveAmmoPropId, true, PropCategory::Other},
      {"CCSPlayerPawn.CCSPlayer_WeaponServices.m_hMyWeapons", "CCSPlayerPawn.CCSPlayer_WeaponServices.m_hMyWeapons",
       1005, true, PropCategory::Pawn},
  };
  EXPECT_EQ(c.prop_infos(), expected);  // CEnvSky.m_x has no category: no PropInfo
}

// Walks the same leaves with `c`: weapon and pawn props, keys met twice, element bases set on
// the infos of a key and of a friendly name, a leaf without category.
void walk_leaves(PropController& c) {
  const char* names[] = {"CCSPlayerPawn.m_ArmorValue", "CAK47.m_iClip1", "CCSPlayerPawn.m_iHealth", "CInferno.m_firePositions",
                         "CDEagle.m_iClip1", "CSmokeGrenadeProjectile.m_VoxelFrameData", "CEnvSky.m_x",
                         "CCSPlayerPawn.m_firePositions", "CAK47.m_pReserveAmmo"};
  for (const char* name : names) registered(c, name);
  c.register_custom_props();
}

TEST(WithRequest, GivesTheInfosAWalkWithTheRequestGives) {
  struct Request {
    std::vector<std::string> wanted, other;
    std::map<std::string, std::string> names;
    std::map<std::string, second_pass::Variant> states;
    bool grenades;
  };
  // The first request mixes fields, a button and a custom name; the second uses the other list, a
  // friendly name that equals another prop's name, and the grenade flag; the third asks only for
  // states.
  const Request requests[] = {
      {{"m_iClip1", "CCSPlayerPawn.m_iHealth", "FIRE", "X"}, {}, {{"CCSPlayerPawn.m_iHealth", "health"}}, {}, false},
      {{"CCSPlayerPawn.m_ArmorValue"}, {"m_firePositions", "m_VoxelFrameData", "m_pReserveAmmo"},
       {{"CCSPlayerPawn.m_ArmorValue", "m_firePositions"}}, {}, true},
      {{}, {}, {}, {{"CCSPlayerPawn.m_iHealth", second_pass::Variant::i32(5)}, {"FIRE", second_pass::Variant::boolean(true)}},
       false},
  };
  // Built without a request and walked once; every request below is then applied to this one
  // registry instead of walking again.
  PropController registry;
  walk_leaves(registry);
  for (const Request& r : requests) {
    PropController walked(r.wanted, r.other, r.states, r.names, false, true, r.grenades, false);
    walk_leaves(walked);
    const PropController made = registry.with_request(r.wanted, r.other, r.states, r.names, false, true, r.grenades, false);
    // The infos are compared as a sequence, so with_request must reproduce their order as well as
    // their content.
    EXPECT_EQ(made.prop_infos(), walked.prop_infos());
    // Must stop the test on a mismatch, since the loop indexes both lists up to the size of the
    // first.
    ASSERT_EQ(made.prop_states().size(), walked.prop_states().size());
    for (size_t i = 0; i < made.prop_states().size(); ++i) {
      EXPECT_EQ(made.prop_states()[i].first, walked.prop_states()[i].first);
      EXPECT_EQ(made.prop_states()[i].second, walked.prop_states()[i].second);
    }
    EXPECT_EQ(made.name_to_id(), walked.name_to_id());
    EXPECT_EQ(made.wanted_player_props(), walked.wanted_player_props());
  }
  // The fire positions' element base reaches the info whose friendly name is that prop's name.
  const PropController renamed = registry.with_request({"CCSPlayerPawn.m_ArmorValue"}, {}, {},
                                                       {{"CCSPlayerPawn.m_ArmorValue", "m_firePositions"}}, false, true,
                                                       false, false);
  // m_ArmorValue was the first leaf walked and took 1000 from the counter. Its friendly name here
  // is "m_firePositions", and the base is matched on that name too, so its info ends up with
  // 710000.
  EXPECT_EQ(renamed.prop_infos().front().prop_id, kFirePositionsBase);
}

TEST(RegisterFieldProp, SpecialIdsAndDeepPaths) {
  // Nothing is wanted here, yet the special ids are still filled in: they do not depend on the
  // request.
  PropController c = controller({});
  registered(c, "CCSPlayerController.m_iTeamNum", {0});
  registered(c, "CAK47.m_iItemDefinitionIndex", {1});
  EXPECT_EQ(c.special_ids()[0], 1000u);
  EXPECT_EQ(c.special_ids()[14], 1001u);
  // A slot stays empty until its field has been registered.
  EXPECT_FALSE(c.special_ids()[1].has_value());
  // Eight path numbers are one more than the seven in a PropPathKey, so the registration fails
  // with an error and does not shorten the path.
  auto deep = c.register_field_prop("CCSPlayerPawn.x", {0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind(), ErrorKind::MalformedMessage);
}

// A schema made by hand: `Inner` holds m_v; the pawn holds m_a, a vector of values m_list and
// a vector of Inner elements m_structs.
std::shared_ptr<const tessel::entity::FlattenedSerializers> pawn_schema() {
  using tessel::entity::Field;
  using tessel::entity::FieldModel;
  auto schema = std::make_shared<tessel::entity::FlattenedSerializers>();
  // Pushes one field and one decoder per call, so both lists stay in step: entry i of
  // value_decoders belongs to entry i of fields.
  auto field = [&](const char* name, FieldModel model) {
    auto f = std::make_shared<Field>();
    f->var_name = name;
    f->model = std::move(model);
    schema->fields.push_back(f);
    schema->value_decoders.emplace_back(tessel::entity::FieldDecoderKind::VarUnsigned32);
    return f;
  };
  auto inner = std::make_shared<tessel::entity::Serializer>();
  inner->fields = {field("m_v", FieldModel::simple())};
  auto pawn = std::make_shared<tessel::entity::Serializer>();
  // Braced lists are evaluated left to right, so the fields are appended in the order written: m_v
  // is 0 (made above), m_a 1, m_list 2 and m_structs 3.
  pawn->fields = {field("m_a", FieldModel::simple()), field("m_list", FieldModel::variable_array({})),
                  field("m_structs", FieldModel::variable_table(inner))};
  // The positions are used as class ids by the walk test: build(0) makes Inner and build(1) the
  // pawn.
  schema->serializers = {{"Inner", inner}, {"CCSPlayerPawn", pawn}};
  return schema;
}

TEST(WalkSerializerFields, PrefixesAndVectorElements) {
  PropController c = controller({"CCSPlayerPawn.Inner.m_v", "CCSPlayerPawn.m_list"});
  second_pass::QuantizedFloatTable floats;
  second_pass::ClassNodesBuilder builder(pawn_schema(), floats);
  // Inner is built and kept before the pawn, whose m_structs elements are Inner objects.
  builder.keep(0, builder.build(0));
  second_pass::ClassNodes table = builder.build(1);
  ASSERT_TRUE(c.walk_serializer_fields(table, "CCSPlayerPawn").has_value());
  // Runs after the walk, once ids and names are set; has_leaf and route are read only after this
  // call.
  second_pass::finish_class_nodes(table);
  const auto& n = table.nodes;
  auto full_name = [&](uint32_t index) { return table.sources[index].full_name; };
  ASSERT_EQ(table.top_count, 3u);
  const uint32_t top = table.top_first;
  EXPECT_EQ(full_name(top), "CCSPlayerPawn.m_a");
  EXPECT_EQ(full_name(n[top + 1].first), "CCSPlayerPawn.m_list");
  // A vector of values carries its element's prop.
  EXPECT_TRUE(n[top + 1].has_leaf);
  EXPECT_EQ(n[top + 1].prop_id, n[n[top + 1].first].prop_id);
  // Registered first under the parent's prefix, then again under the element serializer's.
  const second_pass::FieldNode& element = n[n[top + 2].first];
  ASSERT_EQ(element.kind, second_pass::FieldNodeKind::Serializer);
  EXPECT_EQ(full_name(element.first), "CCSPlayerPawn.Inner.m_v");
  // m_a and m_list took 1000 and 1001. m_v is then registered twice, as CCSPlayerPawn.m_v with
  // 1002 and as CCSPlayerPawn.Inner.m_v with 1003, and the node keeps the second id.
  EXPECT_EQ(c.name_to_id().at("CCSPlayerPawn.m_v"), 1002u);
  EXPECT_EQ(n[element.first].prop_id, 1003u);
  // m_a is in this list although the request does not name it: a field without a PropInfo is still
  // parsed and stored.
  for (uint32_t i : {top, n[top + 1].first, element.first}) {
    EXPECT_TRUE(n[i].should_parse) << full_name(i);
    EXPECT_EQ(n[i].route, second_pass::FieldNode::Route::Store) << full_name(i);
  }
  // The leading 2 is the place of m_structs among the pawn's fields. The path leads to the name of
  // the second registration, which is the one a request has to use.
  EXPECT_EQ(c.path_to_name().at(PropPathKey{2, 0, 0, 0, 0, 0, 0}), "CCSPlayerPawn.Inner.m_v");
  EXPECT_EQ(c.prop_infos().size(), 2u);
}

TEST(CustomProps, ButtonsComputedPropsAndBookkeeping) {
  PropController c = controller({"FIRE", "JUMP", "velocity", "X", "Y", "Z", "usercmd_forward_move", "weapon_skin"});
  c.register_custom_props();
  std::vector<std::pair<std::string, uint32_t>> got;
  for (const PropInfo& p : c.prop_infos()) got.emplace_back(p.prop_name, p.prop_id);
  // The infos follow an order of their own, neither that of the request nor that of the ids: FIRE
  // was asked for before JUMP but comes after it. The last three are added without being asked
  // for.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"JUMP", 100000},           {"FIRE", 100001},       {"usercmd_forward_move", 100000025},
      {"Y", 100000017},           {"weapon_skin", 420420420}, {"velocity", 100000007},
      {"X", 100000016},           {"Z", 100000018},       {"tick", kTickPropId},
      {"steamid", kSteamidPropId}, {"name", kNamePropId},
  };
  EXPECT_EQ(got, expected);
  // The category cannot be told from the id: 100000025 and 100000007 lie in the same id space, but
  // the first is Pawn and the second Custom.
  EXPECT_EQ(c.prop_infos()[2].prop_category, PropCategory::Pawn);
  EXPECT_EQ(c.prop_infos()[5].prop_category, PropCategory::Custom);
  EXPECT_EQ(c.prop_infos()[0].prop_category, PropCategory::Button);

  PropController empty = controller({});
  empty.register_custom_props();
  ASSERT_EQ(empty.prop_infos().size(), 3u);
  EXPECT_TRUE(empty.prop_infos()[0].is_player_prop);

  PropController grenades = controller({}, {}, {}, {}, true);
  grenades.register_custom_props();
  // Five infos for grenades come first, followed by the three that an empty request gives as well.
  ASSERT_EQ(grenades.prop_infos().size(), 8u);
  EXPECT_EQ(grenades.prop_infos()[0].prop_name, "grenade_type");
  EXPECT_EQ(grenades.prop_infos()[1].prop_id, 100000003u);

  PropController states = controller({}, {}, {}, {{"FIRE", second_pass::Variant::boolean(true)}});
  states.register_custom_props();
  ASSERT_EQ(states.prop_states().size(), 1u);
  // FIRE is 100000 here but 100001 in the first request, where JUMP was asked for too. A button's
  // id therefore depends on which other buttons are requested and must not be carried from one
  // controller to another.
  EXPECT_EQ(states.prop_states()[0].first.prop_id, 100000u);
  EXPECT_EQ(states.prop_infos().size(), 3u);  // a state is no wanted prop
  EXPECT_EQ(button_props().size(), kButtonCount);
  EXPECT_EQ(custom_props().size(), kCustomPropCount);
}

TEST(PropCategories, Lookup) {
  EXPECT_EQ(lookup_prop_category("CCSPlayerPawn.m_iHealth"), PropCategory::Pawn);
  EXPECT_EQ(lookup_prop_category("m_iClip1"), PropCategory::Other);
  EXPECT_EQ(lookup_prop_category("game_time"), PropCategory::GameTime);
  EXPECT_EQ(lookup_prop_category("CCSTeam.m_iScore"), PropCategory::Team);
  // The whole name is looked up: a known class prefix does not give an unknown field a category.
  EXPECT_FALSE(lookup_prop_category("CCSPlayerPawn.m_nope").has_value());
}

TEST(ResolveWantedPropNames, PrefixesAndFriendlyNames) {
  // "Weapon.active_weapon_ammo" shows both steps: the prefix goes first, then the rest is found in
  // the table and becomes m_iClip1. "Weapon." leaves an empty string, "Grenade" has no dot and so
  // no prefix, "HEALTH" misses the case-sensitive table, and the question mark belongs to the
  // friendly name.
  const std::vector<std::string> in = {"health",          "X",       "CCSPlayerPawn.m_iHealth", "Weapon.m_iClip1",
                                       "Grenade.m_iClip1", "Weapon.active_weapon_ammo", "Weapon.", "Grenade",
                                       "HEALTH",          "i_bomb_site?"};
  const std::vector<std::string> out = {"CCSPlayerPawn.m_iHealth", "X", "CCSPlayerPawn.m_iHealth", "m_iClip1",
                                        "m_iClip1", "m_iClip1", "", "Grenade", "HEALTH",
                                        "CCSGameRulesProxy.CCSGameRules.m_iBombSite"};
  EXPECT_EQ(*resolve_wanted_prop_names(in), out);
  EXPECT_TRUE(resolve_wanted_prop_names({})->empty());
  EXPECT_EQ(lookup_friendly_name("WALK"), "IN_WALK");
}

}  // namespace
}  // namespace kestrix::first_pass
