// The want tree grown for the refill: three levels under the start event every Sim's want
// history begins with, with lifetimes, a regenerating want, Sim, Guid and Category subjects and
// a fear; added to the base game's want packages beside the tiny first tree.

#include "sample_install.hpp"

#include "content/wants.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"

#include <string>
#include <utility>
#include <vector>

namespace sample {

namespace {

// The nesting is the tree: under 0xAD9ACD9A stand 0x110, 0x113 and 0x114, under 0x110 stands
// 0x111, and under that 0x112. Each wantId has to match the "id" of an entry in
// writeGrownWantTree's list, so a node added here needs a definition there too. The text starts
// right behind the opening bracket because an XML declaration may have nothing before it, not even
// a line break.
constexpr const char* kGrownTree = R"X(<?xml version="1.0"?>
<treeFile>
  <AnyUint32 key="id">2</AnyUint32>
  <AnyString key="folder">Wants/Base</AnyString>
  <wantNode>
    <AnyUint32 key="wantId">0xAD9ACD9A</AnyUint32>
    <wantNode>
      <AnyUint32 key="wantId">0x110</AnyUint32>
      <AnyBoolean key="visible">True</AnyBoolean>
      <AnyUint32 key="lifetime">48</AnyUint32>
      <AnyUint32 key="maxScore">80</AnyUint32>
      <ads key="mood" weight="1"><range min="-100" max="100" index="0"/></ads>
      <wantNode>
        <AnyUint32 key="wantId">0x111</AnyUint32>
        <AnyBoolean key="visible">True</AnyBoolean>
        <AnyBoolean key="inheritSubject">True</AnyBoolean>
        <AnyUint32 key="objectField">0x6D9E58F0</AnyUint32>
        <AnyUint32 key="lifetime">24</AnyUint32>
        <AnyUint32 key="maxScore">120</AnyUint32>
        <wantNode>
          <AnyUint32 key="wantId">0x112</AnyUint32>
          <AnyBoolean key="visible">True</AnyBoolean>
          <AnyUint32 key="objectField">1</AnyUint32>
          <AnyUint32 key="integerField">2</AnyUint32>
          <AnyUint32 key="maxScore">150</AnyUint32>
        </wantNode>
      </wantNode>
    </wantNode>
    <wantNode>
      <AnyUint32 key="wantId">0x113</AnyUint32>
      <AnyBoolean key="visible">True</AnyBoolean>
      <AnyUint32 key="lifetime">24</AnyUint32>
      <AnyUint32 key="maxScore">60</AnyUint32>
    </wantNode>
    <wantNode>
      <AnyUint32 key="wantId">0x114</AnyUint32>
      <AnyBoolean key="visible">True</AnyBoolean>
      <AnyBoolean key="regeneration">True</AnyBoolean>
      <AnyUint32 key="lifetime">12</AnyUint32>
      <AnyUint32 key="maxScore">40</AnyUint32>
    </wantNode>
  </wantNode>
</treeFile>
)X";

// Turns one want's name and value pairs into a property set in XML, keeping their order. Every
// value goes in as text, numbers such as "300" or "0x110" included.
std::vector<std::byte> wantBytes(const std::vector<std::pair<std::string, std::string>>& properties) {
    ts2::propertyset::PropertySet set;
    for (const auto& [key, value] : properties) set.entries.push_back(textEntry(key, value));
    return ts2::propertyset::writeXml(set);
}

} // namespace

// Writes the want definitions into one package and the tree that refers to them by id into
// another. Both halves have to agree, since neither repeats what the other says.
void writeGrownWantTree(const SampleInstall& s) {
    namespace tc = ts2::content;
    const auto wants = s.install / "TSData" / "Res" / "Wants";
    // One inner list is one want. Keys such as "influence", "checkTree" and "level" stand only on
    // the wants that use them, and the negative score belongs to the fear.
    const std::vector<std::vector<std::pair<std::string, std::string>>> list{
        {{"id", "0xAD9ACD9A"},
         {"nodeText", "Start"},
         {"objectType", "None"},
         {"integerOperator", "None"},
         {"score", "0"}},
        {{"id", "0x110"},
         {"nodeText", "Make a Friend"},
         {"objectType", "Sim"},
         {"integerOperator", "None"},
         {"score", "300"},
         {"influence", "10"}},
        {{"id", "0x111"},
         {"nodeText", "Buy the Want Controller"},
         {"objectType", "Guid"},
         {"integerOperator", "None"},
         {"score", "400"},
         {"checkTree", "Want - Check Buy"}},
        {{"id", "0x112"},
         {"nodeText", "Buy Two of a Kind"},
         {"objectType", "Category"},
         {"integerOperator", "Greater_Then_Or_Equals"},
         {"score", "600"}},
        {{"id", "0x113"},
         {"nodeText", "Lose a Friend"},
         {"objectType", "Sim"},
         {"integerOperator", "None"},
         {"score", "-400"}},
        {{"id", "0x114"},
         {"nodeText", "Have a Snack"},
         {"objectType", "None"},
         {"integerOperator", "None"},
         {"score", "100"},
         {"level", "Transitory"}},
    };
    std::vector<ts2::dbpf::PackageImage::Resource> definitions;
    // The resource instances simply count up in list order, so the six wants take 0x20 to 0x25:
    // "Start" gets 0x20 and want 0x114 gets 0x25. The instance is not the want's id, which is
    // stored inside the resource.
    std::uint32_t instance = 0x20;
    for (const auto& want : list)
        definitions.push_back(resourceOf({tc::kWantDefinitionType, 0x7F000001, instance++, 0}, wantBytes(want)));
    ts2::dbpf::appendToPackage(wants / "wants.package", definitions);
    // The instance 2 repeats the "id" of 2 inside the tree's text; change both together.
    const std::vector<ts2::dbpf::PackageImage::Resource> trees{
        resourceOf({tc::kWantTreeType, 0x7F000001, 2, 0}, bytesOf(kGrownTree))};
    ts2::dbpf::appendToPackage(wants / "wanttrees.package", trees);
}

} // namespace sample
