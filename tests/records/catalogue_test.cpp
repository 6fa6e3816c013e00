/*
 * Builds command definitions by hand and compares their JSON text byte for byte, which fixes the
 * order of the members and the spelling of the enum names. The last test turns a map of
 * definitions into one object keyed by command name.
 */
#include <gtest/gtest.h>

#include "json/writer.h"
#include "records/catalogue.h"

namespace gleanary::records {
namespace {

TEST(CatalogueRecords, CommandWithoutParametersHasEmptyArray) {
  // An empty parameter list must be written as [], not left out or written as null.
  CommandDefinition c{"go_back", "Go back one page", {}, CommandType::Navigation};
  EXPECT_EQ(c.serialize(),
            R"({"name":"go_back","description":"Go back one page","parameters":[],"command_type":"Navigation"})");
}

TEST(CatalogueRecords, DefaultIsWrittenAsTextOrNull) {
  // A default is text whatever the parameter's type: the Boolean gives "false" and the timeout
  // "30", both in quotes, while a missing default gives null.
  CommandDefinition c{"click",
                      "Click",
                      {{"selector", ParamType::Selector, true, "CSS selector", std::nullopt},
                       {"wait", ParamType::Boolean, false, "Wait after", "false"},
                       {"timeout", ParamType::Timeout, false, "Seconds", "30"}},
                      CommandType::Interaction};
  EXPECT_EQ(c.serialize(),
            R"({"name":"click","description":"Click","parameters":[)"
            R"({"name":"selector","param_type":"Selector","required":true,"description":"CSS selector","default_value":null},)"
            R"({"name":"wait","param_type":"Boolean","required":false,"description":"Wait after","default_value":"false"},)"
            R"({"name":"timeout","param_type":"Timeout","required":false,"description":"Seconds","default_value":"30"}],)"
            R"("command_type":"Interaction"})");
}

TEST(CatalogueRecords, VariantNamesAreCapitalised) {
  EXPECT_EQ(to_string(CommandType::Setup), "Setup");
  EXPECT_EQ(to_string(CommandType::Condition), "Condition");
  EXPECT_EQ(to_string(ParamType::Url), "Url");
  EXPECT_EQ(to_string(ParamType::Number), "Number");
}

TEST(CatalogueRecords, CatalogueKeyedByName) {
  // The map has no fixed order, so the reply is checked by size and by key and never as one text.
  // Each key must equal the name inside its entry.
  std::unordered_map<std::string, CommandDefinition> catalogue;
  for (const char* name : {"navigate", "click", "wait"})
    catalogue.emplace(name, CommandDefinition{name, "d", {}, CommandType::Wait});
  const json::Value reply = catalogue_to_json(catalogue);
  ASSERT_EQ(reply.size(), 3u);
  for (const auto& [key, entry] : reply.items()) EXPECT_EQ(entry.at("name"), key);
  EXPECT_EQ(json::write(reply.at("click")),
            R"({"name":"click","description":"d","parameters":[],"command_type":"Wait"})");
}

}  // namespace
}  // namespace gleanary::records
