// Interpreter values as Variants (the state of a prop state), WantedPropState instances and
// plain objects read as prop states, and the tick request turned into parse settings.
#include "kestrix/module/wanted_prop_state.h"

#include <gtest/gtest.h>

#include "kestrix/module/py_ref.h"
#include "kestrix/module/tests/embedded_interpreter.h"
#include "kestrix/module/tick_settings.h"

namespace kestrix::module {
namespace {

using second_pass::Variant;

// Evaluates one Python expression that can use the builtins, the types module and WantedPropState.
// On failure the result is null and the Python error is already printed and cleared, so callers
// that check the error itself can't use this function.
PyRef evaluate(const std::string& expression) {
  PyRef globals(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyRef module(PyImport_ImportModule("types"));
  PyDict_SetItemString(globals.get(), "types", module.get());
  PyDict_SetItemString(globals.get(), "WantedPropState", reinterpret_cast<PyObject*>(wanted_prop_state_type()));
  PyRef value(PyRun_String(expression.c_str(), Py_eval_input, globals.get(), globals.get()));
  if (!value) PyErr_Print();
  return value;
}

// The kinds are tried in the order bool, string, i32, u32, u64, f32, and the first that fits wins.
// Bool must come before the integers because Python's True is also an int and would otherwise
// become I32(1).
TEST(VariantFromObject, FirstFittingKind) {
  struct Case {
    const char* expression;
    std::optional<Variant> expected;  // nothing: ValueError
  };
  // The integer cases sit on the edges of the ranges: 2**31 is one too large for i32 and becomes
  // u32, 2**32 becomes u64, and 2**64 falls through to f32. Negative numbers below -2**31 skip
  // both unsigned kinds and also end as f32, where -2**31 - 1 rounds to -2147483648.
  const std::vector<Case> cases = {
      {"True", Variant::boolean(true)},
      {"False", Variant::boolean(false)},
      {"'is_alive'", Variant::string("is_alive")},
      {"5", Variant::i32(5)},
      {"-2**31", Variant::i32(INT32_MIN)},
      {"2**31", Variant::u32(2147483648u)},
      {"3000000000", Variant::u32(3000000000u)},
      {"2**32", Variant::u64(4294967296ull)},
      {"2**40", Variant::u64(1ull << 40)},
      {"2**64 - 1", Variant::u64(UINT64_MAX)},
      {"2**64", Variant::f32(18446744073709551616.0f)},
      {"-2**40", Variant::f32(-1099511627776.0f)},
      {"-3000000000", Variant::f32(-3000000000.0f)},
      {"-2**31 - 1", Variant::f32(-2147483649.0f)},
      {"0.1", Variant::f32(0.1f)},
      {"1.5", Variant::f32(1.5f)},
      {"type('Floaty', (), {'__float__': lambda self: 2.5})()", Variant::f32(2.5f)},
      {"type('Indexy', (), {'__index__': lambda self: 7})()", Variant::i32(7)},
      {"None", std::nullopt},
      {"[1]", std::nullopt},
      {"b'1'", std::nullopt},
      {"10**400", std::nullopt},  // too large even for a float
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    PyRef value = evaluate(c.expression);
    ASSERT_TRUE(value);
    std::optional<Variant> got = variant_from_object(value.get());
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << take_error_text();
      // The debug text names the kind as well as the value, so I32(5) and U32(5) count as
      // different.
      EXPECT_EQ(second_pass::variant_debug(*got), second_pass::variant_debug(*c.expected));
      // Kinds that were tried and did not fit may have raised a Python error on the way; none of
      // it may be left pending after a success.
      EXPECT_FALSE(PyErr_Occurred());
    } else {
      EXPECT_FALSE(got.has_value());
      EXPECT_EQ(take_error_text(), "ValueError: Unsupported type for Variant");
    }
  }
}

// A prop state may be a WantedPropState, an instance of a subclass, or an unrelated object with
// prop and state attributes. The prop is kept as written: "Weapon.m_iClip1" is not shortened here,
// since that happens in fill_tick_settings.
TEST(PropStateFromObject, InstancesAndPlainObjects) {
  struct Case {
    const char* expression;
    const char* prop;
    Variant state;
  };
  const std::vector<Case> cases = {
      {"WantedPropState('is_alive', True)", "is_alive", Variant::boolean(true)},
      {"WantedPropState(state=3, prop='health')", "health", Variant::i32(3)},
      {"type('Sub', (WantedPropState,), {})('team_num', 2**40)", "team_num", Variant::u64(1ull << 40)},
      {"types.SimpleNamespace(prop='Weapon.m_iClip1', state=1.5)", "Weapon.m_iClip1", Variant::f32(1.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    PyRef object = evaluate(c.expression);
    ASSERT_TRUE(object);
    std::optional<PropState> state = prop_state_from_object(object.get());
    ASSERT_TRUE(state.has_value()) << take_error_text();
    EXPECT_EQ(state->prop, c.prop);
    EXPECT_EQ(second_pass::variant_debug(state->state), second_pass::variant_debug(c.state));
  }
}

// The outer error is a TypeError naming the field, and the original error is attached as its
// cause. prop is read before state, so object(), which has neither, is reported for prop.
TEST(PropStateFromObject, FieldErrorsCarryTheirCause) {
  struct Case {
    const char* expression;
    const char* text;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"object()", "TypeError: failed to extract field WantedPropState.prop", "AttributeError"},
      {"types.SimpleNamespace(prop=1, state=True)", "TypeError: failed to extract field WantedPropState.prop",
       "TypeError"},
      {"types.SimpleNamespace(prop='is_alive')", "TypeError: failed to extract field WantedPropState.state",
       "AttributeError"},
      {"types.SimpleNamespace(prop='is_alive', state=[])", "TypeError: failed to extract field WantedPropState.state",
       "ValueError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    PyRef object = evaluate(c.expression);
    ASSERT_TRUE(object);
    EXPECT_FALSE(prop_state_from_object(object.get()).has_value());
    // Taking the exception clears Python's error indicator and hands over the reference, which
    // makes it possible to look at the cause.
    PyObject* error = PyErr_GetRaisedException();
    ASSERT_NE(error, nullptr);
    PyRef cause(PyException_GetCause(error));
    ASSERT_TRUE(cause);
    EXPECT_STREQ(Py_TYPE(cause.get())->tp_name, c.cause);
    // Puts the exception back so that take_error_text can read it. The call takes over the
    // reference, so error must not be released here as well.
    PyErr_SetRaisedException(error);
    EXPECT_EQ(take_error_text(), c.text);
  }
}

// Unlike the fields of a plain object, a bad state given to the constructor raises the ValueError
// directly, with no TypeError around it. A bad prop gives a TypeError that names the argument.
TEST(WantedPropStateConstructor, RefusesWrongArguments) {
  struct Case {
    const char* expression;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"WantedPropState(1, True)", "TypeError: argument 'prop': 'int' object cannot be converted to 'str'"},
      {"WantedPropState('is_alive', None)", "ValueError: Unsupported type for Variant"},
      {"WantedPropState('is_alive', [True])", "ValueError: Unsupported type for Variant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // An error left by an earlier case would be mistaken for this one's. The expression is run
    // here and not through evaluate, because evaluate prints and clears the error whose text is
    // checked below.
    PyErr_Clear();
    PyRef globals(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    PyDict_SetItemString(globals.get(), "WantedPropState", reinterpret_cast<PyObject*>(wanted_prop_state_type()));
    PyRef value(PyRun_String(c.expression, Py_eval_input, globals.get(), globals.get()));
    EXPECT_FALSE(value);
    EXPECT_EQ(take_error_text(), c.text);
  }
}

// One request with repeated props, two spellings of the same path and two states for health, to
// pin down which entry wins in each result.
TEST(TickSettings, NamesStatesAndMode) {
  TickRequest request;
  request.wanted_props = {"health", "Weapon.m_iClip1", "X", "CCSPlayerPawn.m_iTeamNum", "team_num"};
  request.players = {76561198000000001ull};
  request.ticks = {-1, 64};
  request.prop_states = {
      {"health", Variant::i32(100)},
      {"Weapon.active_weapon_ammo", Variant::i32(3)},
      {"Grenade.m_nBounces", Variant::i32(1)},
      {"is_alive", Variant::boolean(true)},
      {"health", Variant::i32(50)},
      {"CCSPlayerController.m_iPing", Variant::u32(7)},
  };
  ParseSettings settings;
  fill_tick_settings(std::move(request), settings);
  // Names are resolved in request order and repeats are kept, so team_num gives a second
  // CCSPlayerPawn.m_iTeamNum. Props named only by a prop state, such as Grenade.m_nBounces, are
  // not added to this list.
  EXPECT_EQ(settings.wanted_player_props,
            (std::vector<std::string>{"CCSPlayerPawn.m_iHealth", "m_iClip1", "X", "CCSPlayerPawn.m_iTeamNum",
                                      "CCSPlayerPawn.m_iTeamNum"}));
  EXPECT_EQ(settings.wanted_players, (std::vector<uint64_t>{76561198000000001ull}));
  EXPECT_EQ(settings.wanted_ticks, (std::vector<int32_t>{-1, 64}));
  // Maps each resolved path back to the spelling the user gave, for wanted props and prop states
  // together. A later entry replaces an earlier one, and prop states come after the wanted props.
  // The "Weapon." prefix is dropped from the path, while "Grenade." stays.
  const std::map<std::string, std::string> names = {
      {"CCSPlayerPawn.m_iHealth", "health"},
      {"m_iClip1", "Weapon.active_weapon_ammo"},  // the prop state's spelling wins
      {"X", "X"},
      {"CCSPlayerPawn.m_iTeamNum", "team_num"},  // the later wanted prop's spelling
      {"Grenade.m_nBounces", "Grenade.m_nBounces"},
      {"is_alive", "is_alive"},
      {"CCSPlayerController.m_iPing", "CCSPlayerController.m_iPing"},
  };
  EXPECT_EQ(settings.real_name_to_user_name, names);
  std::map<std::string, std::string> states;
  for (const auto& [path, state] : settings.wanted_prop_states) states[path] = second_pass::variant_debug(state);
  const std::map<std::string, std::string> expected_states = {
      {"CCSPlayerPawn.m_iHealth", "I32(50)"},  // the later of the two
      {"m_iClip1", "I32(3)"},
      {"Grenade.m_nBounces", "I32(1)"},
      {"is_alive", "Bool(true)"},
      {"CCSPlayerController.m_iPing", "U32(7)"},
  };
  EXPECT_EQ(states, expected_states);
  EXPECT_TRUE(settings.parse_entities);
  EXPECT_TRUE(settings.option_6);
  EXPECT_FALSE(settings.parse_projectiles);
  EXPECT_FALSE(settings.parse_infernos);
  EXPECT_FALSE(settings.list_updated_fields);
  EXPECT_TRUE(settings.wanted_events.empty());
  EXPECT_TRUE(settings.wanted_other_props.empty());
}

// Single is chosen only when the request is a reference one and also wants a usercmd prop; either
// condition alone gives ParallelWhenSafe.
TEST(TickSettings, SecondPassMode) {
  struct Case {
    std::vector<std::string> props;
    bool reference;
    SecondPassMode mode;
  };
  const std::vector<Case> cases = {
      {{"X", "health"}, false, SecondPassMode::ParallelWhenSafe},
      {{"X", "health"}, true, SecondPassMode::ParallelWhenSafe},
      {{"X", "usercmd_viewangle_x"}, false, SecondPassMode::ParallelWhenSafe},
      {{"X", "usercmd_viewangle_x"}, true, SecondPassMode::Single},
      {{"Weapon.usercmd_forward_move"}, true, SecondPassMode::Single},  // resolved names decide
      {{}, true, SecondPassMode::ParallelWhenSafe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.props) + (c.reference ? " reference" : ""));
    TickRequest request;
    request.wanted_props = c.props;
    request.reference = c.reference;
    ParseSettings settings;
    // Starts from a mode that no case expects, so a call that left the mode unset would fail the
    // test.
    settings.second_pass_mode = SecondPassMode::Parallel;
    fill_tick_settings(std::move(request), settings);
    EXPECT_EQ(settings.second_pass_mode, c.mode);
  }
}

}  // namespace
}  // namespace kestrix::module
