#include "kestrix/parser/second_pass/values/value_equality.h"

namespace kestrix::second_pass {
namespace {

// Records and plain payloads compare with their defaulted ==, which compares floats as
// numbers; only the shared lists need their contents compared instead of their pointers.
template <typename T>
bool lists_equal(const SharedList<T>& a, const SharedList<T>& b) {
  // A null list reads as an empty one.
  if (!a || !b) return (!a || a->empty()) && (!b || b->empty());
  return *a == *b;
}

}  // namespace

bool variant_equals(const Variant& a, const Variant& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case VariantKind::Stickers: return lists_equal(a.get<VariantKind::Stickers>(), b.get<VariantKind::Stickers>());
    case VariantKind::InventoryWeaponCosmetics:
      return lists_equal(a.get<VariantKind::InventoryWeaponCosmetics>(),
                         b.get<VariantKind::InventoryWeaponCosmetics>());
    case VariantKind::InputHistory:
      return lists_equal(a.get<VariantKind::InputHistory>(), b.get<VariantKind::InputHistory>());
    case VariantKind::UserCmdSubtickMoves:
      return lists_equal(a.get<VariantKind::UserCmdSubtickMoves>(), b.get<VariantKind::UserCmdSubtickMoves>());
    default: return a == b;
  }
}

}  // namespace kestrix::second_pass
