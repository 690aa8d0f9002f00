/*
 * Checks lookups, errors and the rendered table on three classes, two of which share a name, so
 * that the list and the name map give different answers.
 */
#include "tessel/entity/class.h"

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

std::shared_ptr<const Class> make_class(int32_t id, std::string name, std::shared_ptr<const Serializer> s) {
  auto c = std::make_shared<Class>();
  c->id = id;
  c->name = std::move(name);
  c->serializer = std::move(s);
  return c;
}

TEST(ClassesTest, LookupsByPositionAndName) {
  Classes classes;
  // One empty serializer serves all three classes, since the lookups never read it but Class
  // requires it to be non-null.
  auto s = std::make_shared<const Serializer>();
  classes.add(make_class(0, "CWorld", s));
  classes.add(make_class(1, "CTeam", s));
  classes.add(make_class(2, "CTeam", s));  // same name: the map takes the later one
  EXPECT_EQ((*classes.get_by_id(1))->id, 1);
  EXPECT_EQ((*classes.get_by_name("CTeam"))->id, 2);
  EXPECT_EQ(classes.size(), 3u);
  // Three classes occupy positions 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(classes.get_by_id(3).error().display(), "Class not found for the given id 3");
  // The low 32 bits are all ones, which read as a signed 32-bit number give -1.
  EXPECT_EQ(classes.get_by_id(0xFFFFFFFFull).error().class_error()->id, -1);
  EXPECT_EQ(classes.get_by_name("CNope").error().display(), "Class not found for the given name CNope");
  const std::string text = classes.display();
  // Cells are padded to the widest one in the column, here the six letters of CWorld.
  EXPECT_NE(text.find("| id | name   |"), std::string::npos) << text;
  EXPECT_NE(text.find("| 2  | CTeam  |"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessel::entity
