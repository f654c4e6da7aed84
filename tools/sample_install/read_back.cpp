// Reads the written sample install back with the project's own readers, so that a maker
// that writes what the readers cannot take fails at once instead of leaving a broken
// install behind. Every resource goes through the tolerant reader of its kind and, where
// the kind has one, through the exact reader too.

#include "sample_install.hpp"

#include "formats/anim.hpp"
#include "formats/faceshape.hpp"
#include "scene/newborn_face_shape.hpp"

#include <cstring>

#include "content/lot_reader.hpp"

#include "formats/effects.hpp"
#include "formats/slot.hpp"

#include "models.hpp"

#include "content/covering_catalog.hpp"
#include "content/covering_colors.hpp"
#include "content/genetics_catalog.hpp"
#include "content/object_scripts.hpp"
#include "content/object_thumbnails.hpp"
#include "content/recolour_catalog.hpp"
#include "content/wants.hpp"
#include "formats/cobject.hpp"
#include "formats/dna_index.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/jpeg.hpp"
#include "formats/lot_camera.hpp"
#include "formats/lot_description.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_info.hpp"
#include "formats/lot_layers.hpp"
#include "formats/neighborhood.hpp"
#include "formats/object_archive.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/relationship.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_shape.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "formats/tga.hpp"
#include "formats/ui_script.hpp"
#include "formats/wall_graph.hpp"
#include "formats/wants_and_fears.hpp"
#include "formats/word_groups.hpp"

#include <fmt/format.h>

#include "formats/object_module.hpp"
#include "formats/xobj.hpp"
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include <set>
#include <stdexcept>
#include <unordered_map>

namespace sample {

namespace {

using Bytes = std::span<const std::byte>;
using Key = ts2::dbpf::ResourceKey;

// Every check in these helpers fails by throwing from here. The messages from a kind's reader are
// short because readBackSampleInstall catches them and puts the package and the resource key in
// front; the checks across resources run outside that catch and so name their file or folder
// themselves. Since it never returns, code after a failed test may rely on the test having passed.
[[noreturn]] void refuse(const std::string& what) { throw std::runtime_error(what); }

// The exact readers give an empty optional for bytes they do not take, instead of a value. Callers
// that go on to use the value must call this first, since it is what makes the dereference after
// it valid.
template <class T>
void expectExact(const std::optional<T>& value, const char* what) {
    if (!value) refuse(fmt::format("the exact {} reader refuses it", what));
}

// The formats the maker lays out itself: what the reader made of the bytes, laid out
// again, must be the same bytes, so no field was read from the wrong place.
void expectSame(Bytes b, const std::vector<std::byte>& again) {
    // With both ends given for both ranges, the lengths are compared as well as the bytes. A
    // layout that comes out shorter or longer is refused, even if it agrees as far as it goes.
    if (!std::equal(b.begin(), b.end(), again.begin(), again.end()))
        refuse("read and laid out again it is not the same bytes");
}

// What one resource kind is called in the summary and how it is read.
struct Kind {
    // Also the key under which readBackSampleInstall counts, so resource types that share a label
    // are added up into one line of the summary.
    std::string label;
    // Returns normally when the bytes are good and throws when they are not. The key is passed
    // along because some types hold different layouts under different instances, as the level
    // grids and object modules do.
    std::function<void(Bytes, const Key&)> read;
};

// A scenegraph resource written through the record writer reads into a record and writes
// back the same bytes.
void expectRecord(Bytes b) { expectSame(b, ts2::scenegraph::writeRecord(ts2::scenegraph::readRecord(b))); }

// Every level of a texture is there (inline or named) and the inline ones decode at their size.
void readTexture(Bytes b, const Key&) {
    namespace sg = ts2::scenegraph;
    // The picture is read once, and both the byte comparison and the walk over its levels work on
    // that one result.
    const auto image = sg::readImageData(b);
    expectSame(b, imageDataBytes(image));
    const auto count = image.levels.size();
    // The order of these tests matters: count - 1 would wrap around for an empty list, and a shift
    // by 32 or more is undefined for 32-bit sizes. The smaller side limits the number of levels:
    // 256 x 128 may have 8, since 128 >> 7 is 1, but not 9, since 128 >> 8 is 0.
    if (count == 0 || count > 32 || (image.width >> (count - 1)) == 0 || (image.height >> (count - 1)) == 0)
        refuse("a texture without its levels");
    for (std::size_t i = 0; i < count; ++i) {
        const auto& level = image.levels[i];
        // A named level has its bytes in a resource of its own. That resource is read as its own
        // kind, and checkModels follows the name to it for the textures its models use.
        if (!level.lifoName.empty()) continue;
        // Levels run from the smallest to the largest, so the shift falls as i grows. For 64 x 64
        // with 7 levels, level 0 has shift 6 and is 1 x 1, and level 6 has shift 0 and is the full
        // 64 x 64.
        const auto shift = static_cast<std::uint32_t>(count - 1 - i);
        const std::uint32_t w = std::max(1u, image.width >> shift), h = std::max(1u, image.height >> shift);
        // Compared before decoding, so that a level whose bytes do not fit its place in the chain
        // is reported as such and does not reach the decoder.
        if (level.bytes.size() != sg::textureDataSize(w, h, image.format)) refuse("a texture level of another size");
        (void)sg::decodeTexture(level.bytes, w, h, image.format);
    }
}

void readTextList(Bytes b, const Key&) {
    const auto list = ts2::str::readTextList(b);
    if (list.format != ts2::str::kFormatLanguages || list.entries.empty()) refuse("an empty text list");
}

// `recordVersion`: the version of the package's object module, which its object records follow.
std::map<std::uint32_t, Kind> kinds(const std::uint32_t& recordVersion) {
    // One entry for each resource type. Assigning to a type that is already there replaces its
    // reader without a word, so a new type must not reuse a number found further down. A type
    // without an entry makes the whole read-back fail, so a maker of a new kind of resource needs
    // an entry here too.
    std::map<std::uint32_t, Kind> k;
    // Objects and user interface.
    k[0x53545223] = {"STR# text lists", readTextList};
    // The result is dropped, as for the other readers called this way: the check is that the
    // reader gets through the bytes without throwing.
    k[0x534C4F54] = {"SLOT slot lists", [](Bytes b, const Key&) { (void)ts2::slot::readSlots(b); }};
    k[0xEA5118B0] = {"effects files", [](Bytes b, const Key&) {
                         if (ts2::effects::readEffectsFile(b).effects.empty())
                             refuse("an effects file without effects");
                     }};
    // Sounds, sample lists and track settings.
    for (const auto& [soundType, label] : kSoundResourceKinds) {
        // Copied into a plain variable and then captured by value, because the reader is called
        // long after this loop has ended. One checking function serves all the sound types and is
        // told by this number which one it has.
        const std::uint32_t type = soundType;
        k[type] = {std::string(label), [type](Bytes b, const Key&) { checkSoundResource(type, b); }};
    }
    k[ts2::content::kCoveringType] = {"covering property sets", [](Bytes b, const Key&) {
                                          if (ts2::propertyset::textMap(b).empty()) refuse("an empty property set");
                                      }};
    k[ts2::content::kFenceType] = {"fence property sets", [](Bytes b, const Key&) {
                                       if (ts2::propertyset::textMap(b).empty()) refuse("an empty property set");
                                   }};
    k[0xACA8EA06] = {"roof property sets", [](Bytes b, const Key&) {
                         if (ts2::propertyset::textMap(b).empty()) refuse("an empty property set");
                     }};
    k[0xFB00791E] = {"ANIM animations", [](Bytes b, const Key&) { (void)ts2::anim::readAnimation(b); }};
    k[0x43545353] = {"CTSS catalog texts", readTextList};
    k[0x4F6FD33D] = {"object archives", [](Bytes b, const Key&) {
                         if (!ts2::archive::readObjectArchive(b)) refuse("an archive that does not read back");
                     }};
    k[0xCD7FE87A] = {"road material texts", [](Bytes b, const Key&) {
                         // The resource is plain text without a terminating zero that could be
                         // relied on, so the string is built from the pointer and the size.
                         const std::string text(reinterpret_cast<const char*>(b.data()), b.size());
                         if (text.find("create LotSkirtRoadMaterialInstance(") == std::string::npos)
                             refuse("a materials text without a road line");
                     }};
    k[0x54544173] = {"TTAs pie menu texts", readTextList};
    k[0x4F424A44] = {"OBJD object definitions", [](Bytes b, const Key&) {
                         const auto d = ts2::objd::readObjectDefinition(b);
                         // The number of words is checked first, so a definition that stops early
                         // is reported as short and not as a difference in bytes.
                         if (d.name.empty() || d.words.size() != ts2::objd::kMaxWords) refuse("a short definition");
                         // A character template ends in its trailing name: a count, then the text.
                         auto laidOut = objectDefinitionBytes(d);
                         // At least four bytes must follow the laid out definition before a count
                         // can be copied out of them. If 500 bytes were laid out and the resource
                         // has 516, the count must be 12, because 500 + 4 + 12 = 516.
                         if (b.size() >= laidOut.size() + 4) {
                             std::uint32_t count = 0;
                             std::memcpy(&count, b.data() + laidOut.size(), 4);
                             // When the count accounts for the rest exactly, the tail is taken
                             // over as it stands, and the comparison below then tests the
                             // definition in front of it. With any other count nothing is added,
                             // the lengths differ and expectSame refuses the resource.
                             if (b.size() == laidOut.size() + 4 + count)
                                 laidOut.insert(laidOut.end(), b.begin() + static_cast<std::ptrdiff_t>(laidOut.size()),
                                                b.end());
                         }
                         expectSame(b, laidOut);
                     }};
    k[0x42484156] = {"BHAV behaviour trees", [](Bytes b, const Key&) {
                         const auto t = ts2::bhav::readBehavior(b);
                         // Bytes left over are looked for before the tree is laid out again, which
                         // gives a clearer message than the comparison would. The interaction
                         // tables below are handled in the same way.
                         if (t.instructions.empty() || t.trailingBytes) refuse("a tree with bytes left over");
                         expectSame(b, behaviorBytes(t));
                     }};
    k[0x54544142] = {"TTAB interaction tables", [](Bytes b, const Key&) {
                         const auto t = ts2::ttab::readInteractionTable(b);
                         if (t.interactions.empty() || t.trailingBytes) refuse("a table with bytes left over");
                         expectSame(b, interactionTableBytes(t));
                     }};
    k[0x42434F4E] = {"BCON constant tables",
                     [](Bytes b, const Key&) { expectSame(b, constantTableBytes(ts2::bcon::readConstantTable(b))); }};
    k[0x4F424A66] = {"OBJf function tables", [](Bytes b, const Key&) {
                         if (ts2::objf::readFunctionTable(b).empty()) refuse("an empty function table");
                     }};
    k[0x46434E53] = {"FCNS tuning constants", [](Bytes b, const Key&) {
                         const auto c = ts2::fcns::readConstants(b);
                         // One constant is looked up by its name. The byte comparison alone would
                         // pass a table that lacks it, since such a table can still be laid out
                         // again as it was.
                         if (!c.value("random selection count")) refuse("a tuning constant is missing");
                         expectSame(b, tuningConstantsBytes(c));
                     }};
    k[0x474C4F42] = {"GLOB semi-global references", [](Bytes b, const Key&) {
                         const auto g = ts2::glob::readSemiGlobalReference(b);
                         if (g.groupName.empty()) refuse("no group name");
                         expectSame(b, semiGlobalBytes(g));
                     }};
    // Type 0 is shared with the want tuning texts. readBackSampleInstall picks those out by their
    // group before it looks in this table, so what arrives here is a script.
    k[0] = {"UI scripts", [](Bytes b, const Key&) {
                if (ts2::uiscript::parse(b).empty()) refuse("an empty script");
            }};
    k[0x856DDBAC] = {"pictures", [](Bytes b, const Key&) {
                         if (!decodedPictureSize(b)) refuse("the picture does not decode");
                     }};
    k[0x6D619378] = {"neighborhood catalog entries", [](Bytes b, const Key&) {
                         if (ts2::propertyset::textMap(b).count("modelname") == 0) refuse("an entry without a model");
                     }};
    k[0x8C3CE95A] = {"family pictures", [](Bytes b, const Key&) {
                         // A JPEG carries its alpha after it; any other picture its own.
                         if (const auto picture = ts2::tga::decodeJpeg(b, 4096)) {
                             // Both sides are widened to 64 bits before they are multiplied, so
                             // the product cannot overflow. A picture of 128 x 128 needs 16384
                             // alpha values, one for each pixel.
                             const auto pixels = std::uint64_t(picture->width) * std::uint64_t(picture->height);
                             if (ts2::tga::readAlfa(b, pixels).size() != pixels)
                                 refuse("a family picture without its alpha");
                         } else if (!decodedPictureSize(b)) {
                             // Reached when the bytes are not a JPEG that decodes. Such a picture
                             // has to decode in another format, and no separate alpha is asked of
                             // it.
                             refuse("the family picture does not decode");
                         }
                     }};

    // Models: scenegraph resources.
    namespace sg = ts2::scenegraph;
    k[kResourceNodeType] = {"CRES resource nodes", [](Bytes b, const Key&) {
                                // Read before the byte comparison, because the nodes tell whether
                                // there is a camera among them, and with a camera the comparison
                                // is left out. The tests on the blocks below apply in both cases.
                                const auto node = sg::readResourceNode(b);
                                // Cameras are viewer blocks of version 14, which the record
                                // layout (version 13) does not take apart.
                                if (std::none_of(node.nodes.begin(), node.nodes.end(),
                                                 [](const sg::SceneNode& n) { return n.camera.has_value(); }))
                                    expectRecord(b);
                                // The header lists the type of each block, so an equal number of
                                // nodes means that no block was dropped in reading. The count is
                                // compared and emptiness tested before nodes[0] is looked at,
                                // which must be the root.
                                if (node.nodes.size() != node.header.blockTypes.size() || node.nodes.empty() ||
                                    node.nodes[0].kind != sg::NodeKind::root)
                                    refuse("a resource node whose blocks do not all read");
                                // Bone data blocks are extensions, not nodes: they read as their data.
                                for (const auto& n : node.nodes)
                                    if (n.kind == sg::NodeKind::other && !n.boneData)
                                        refuse("a block of it does not read");
                            }};
    k[kShapeType] = {"SHPE shapes", [](Bytes b, const Key&) {
                         expectRecord(b);
                         const auto shape = sg::readShape(b);
                         // A shape needs both halves: the items that lead to its geometry and the
                         // parts that give a group its material. Whether those can be found in the
                         // package is left to checkModels.
                         if (shape.itemLinks.empty() || shape.parts.empty()) refuse("a shape that draws nothing");
                     }};
    k[kGeometryNodeType] = {
        "GMND geometry nodes", [](Bytes b, const Key&) {
            expectRecord(b);
            const auto links = sg::readLinks(b).links;
            // This tests that a link of the right type is there, not that its target exists.
            // checkModels follows the link.
            if (std::none_of(links.begin(), links.end(), [](const Key& l) { return l.type == kGeometryDataType; }))
                refuse("a geometry node without its geometry");
        }};
    k[kGeometryDataType] = {
        "GMDC geometry data containers", [](Bytes b, const Key&) {
            expectRecord(b);
            const auto mesh = sg::readMesh(b);
            // Tested before the loop, because without groups the loop would run over nothing and
            // the container would pass.
            if (mesh.groups.empty() || !mesh.hasBoundingMeshes) refuse("no groups or no bounds");
            for (const auto& g : mesh.groups) {
                // The group's linkage is an index into the mesh's list, so its range is tested
                // before it is used on the next line.
                if (g.linkage >= mesh.linkages.size()) refuse("a group without its linkage");
                const auto& linkage = mesh.linkages[g.linkage];
                const auto positions = sg::partElementFloats(mesh, linkage, sg::kPositionElement, 0);
                // A position is three floats, so 72 floats are 24 vertices. The corners of the
                // group are indices into these and must then lie in 0 to 23. The tests for no
                // vertices and no corners come first, as max_element of an empty list gives an end
                // iterator that must not be read.
                const auto n = positions.size() / 3;
                if (n == 0 || g.corners.empty() || *std::max_element(g.corners.begin(), g.corners.end()) >= n)
                    refuse("a group whose corners are not its vertices");
                // Normals have three floats for a vertex and texture places two. For 24 vertices
                // that is 72 and 48, and a missing element is refused as well, since its size
                // would not match.
                if (sg::partElementFloats(mesh, linkage, sg::kNormalElement, 0).size() != 3 * n ||
                    sg::partElementFloats(mesh, linkage, sg::kUvElement, 0).size() != 2 * n)
                    refuse("a group without a normal and a texture place for every vertex");
            }
        }};
    k[kMaterialType] = {"TXMT material definitions", [](Bytes b, const Key&) {
                            expectRecord(b);
                            if (sg::readMaterialDefinition(b).materialType.empty()) refuse("a material of no type");
                        }};
    k[kTextureType] = {"TXTR textures", readTexture};
    k[kLevelInfoType] = {"LIFO large texture levels", [](Bytes b, const Key&) {
                             // The sample's textures are all DXT5.
                             const auto level = sg::readLevelInfo(b);
                             // The record gives its own width and height, so the size can be
                             // tested here without the texture that names it. The test comes
                             // before the decoding, as in readTexture.
                             if (level.bytes.size() != sg::textureDataSize(level.width, level.height, 8))
                                 refuse("a large level of another size");
                             (void)sg::decodeTexture(level.bytes, level.width, level.height, 8);
                         }};
    // One reader serves the four light types below. Each entry holds its own copy, and it captures
    // nothing, so it can outlive this function. The tag must not be empty because checkModels
    // matches placed lights to linked ones by it.
    const auto readLight = [](Bytes b, const Key&) {
        const auto light = sg::readLight(b);
        if (light.tag.empty()) refuse("a light without a tag");
        expectSame(b, lightBytes(light));
    };
    k[kPointLightType] = {"LGHT lights", readLight};
    k[kSpotLightType] = {"LGHT spot lights", readLight};
    k[0xC9C81BA3] = {"LGHT directional lights", readLight};
    k[0xC9C81B9B] = {"LGHT ambient lights", readLight};
    k[sg::kNameMapType] = {"NmaP name maps", [](Bytes b, const Key&) {
                               const auto entries = sg::readNameMap(b);
                               if (entries.empty()) refuse("an empty name map");
                               expectSame(b, nameMapBytes(entries));
                           }};
    // Wants.
    k[ts2::content::kWantDefinitionType] = {"want definitions", [](Bytes b, const Key&) {
                                                // wantDefinitionOf reports through this flag and has
                                                // its result dropped here, so the flag is the whole
                                                // test. It has to start as false for each
                                                // definition.
                                                bool unknown = false;
                                                ts2::content::wantDefinitionOf(ts2::propertyset::textMap(b), unknown);
                                                if (unknown) refuse("an unknown subject or operator");
                                            }};
    k[ts2::content::kWantTreeType] = {"want trees", [](Bytes b, const Key&) {
                                          if (ts2::want_trees::readTrees(b).trees.empty())
                                              refuse("a tree without nodes");
                                      }};

    // The neighborhood package.
    k[ts2::nhoodid::kType] = {"neighborhood identities", [](Bytes b, const Key&) {
                                  const auto id = ts2::nhoodid::readNeighborhoodId(b);
                                  // The sample writes this one version. Another version is refused
                                  // by name here, before the comparison could report it as a mere
                                  // difference in bytes.
                                  if (id.version != 10) refuse("not version 10");
                                  expectSame(b, neighborhoodIdBytes(id));
                              }};
    k[ts2::ngbh::kType] = {"neighborhood records", [](Bytes b, const Key&) {
                               // The tolerant reader tells how many bytes it did not use, and any
                               // remainder is an error. The exact reader then has to take the same
                               // bytes too. Relationships go through the same two steps.
                               if (ts2::ngbh::readNeighborhood(b).bytesLeft) refuse("bytes left over");
                               expectExact(ts2::ngbh::readExactNeighborhood(b), "neighborhood");
                           }};
    k[ts2::ngbh::kGameWideInventoryType] = {"game-wide inventories", [](Bytes b, const Key&) {
                                                const auto inventory = ts2::ngbh::readInventory(b);
                                                // Must stay before the next line, which dereferences
                                                // the optional. If the reader refused the bytes,
                                                // this throws and the dereference is never reached.
                                                expectExact(inventory, "game-wide inventory");
                                                expectSame(b, ts2::ngbh::writeInventory(*inventory));
                                            }};
    k[ts2::fami::kType] = {"families", [](Bytes b, const Key&) {
                               if (ts2::fami::readFamily(b).bytesLeft) refuse("bytes left over");
                           }};
    k[ts2::sdsc::kType] = {"Sim descriptions", [](Bytes b, const Key&) {
                               (void)ts2::sdsc::readSimDescription(b);
                               expectExact(ts2::ngbh::readNeighbor(b), "neighbor");
                           }};
    k[ts2::srel::kType] = {"relationships", [](Bytes b, const Key&) {
                               if (ts2::srel::readRelationship(b).bytesLeft) refuse("bytes left over");
                               expectExact(ts2::srel::readExactRelationship(b), "relationship");
                           }};
    k[ts2::swaf::kType] = {"wants and fears", [](Bytes b, const Key&) {
                               const auto read = ts2::swaf::readWantsAndFears(b);
                               // Applies to both layouts, so it stands before the split by
                               // version. A record of version 5 is then laid out again and
                               // compared, while one of version 6 goes to the exact reader.
                               if (read.bytesLeft) refuse("bytes left over");
                               // An older game's record is read back in its own layout.
                               if (read.version < 6) {
                                   expectSame(b, ts2::swaf::writeOlderWantsAndFears(read));
                               } else {
                                   expectExact(ts2::swaf::readExactWantsAndFears(b), "wants and fears");
                               }
                           }};
    k[ts2::famt::kType] = {"family ties", [](Bytes b, const Key&) {
                               if (ts2::famt::readFamilyTies(b).bytesLeft) refuse("bytes left over");
                           }};
    k[ts2::ngbh::kDnaIndexType] = {"DNA indexes",
                                   [](Bytes b, const Key&) { expectExact(ts2::ngbh::readDnaIndex(b), "DNA index"); }};
    k[ts2::ngbh::kNextNeighborIdType] = {"next neighbor ids", [](Bytes b, const Key&) {
                                             expectExact(ts2::ngbh::readNextNeighborId(b), "next neighbor id");
                                         }};
    // The records of Sims born on the lot: baby outfits and overlays, face shapes, installed packs.
    for (const std::uint32_t type : {0xEBCF3E27u, 0x2C1FD8A1u, 0xAC598EACu})
        k[type] = {"part and overlay property sets", [](Bytes b, const Key&) {
                       if (ts2::propertyset::textMap(b).empty()) refuse("no property values");
                   }};
    // The Sims' hair tones and the catalog bins with their index entries.
    k[0x8C1580B5] = {"hair tone entries", [](Bytes b, const Key&) {
                         if (!ts2::propertyset::textMap(b).contains("family")) refuse("a hair tone without a family");
                     }};
    k[0x6C4F359D] = {"catalog bins", [](Bytes b, const Key&) {
                         if (!ts2::propertyset::textMap(b).contains("type")) refuse("a bin without a type");
                     }};
    k[0x0C560F39] = {"bin index entries", [](Bytes b, const Key&) {
                         const auto map = ts2::propertyset::textMap(b);
                         // Either of the two names is enough. The entry is refused when it has
                         // neither and so does not say which object it is for.
                         if (!map.contains("objectidx") && !map.contains("objectid"))
                             refuse("an entry without its object");
                     }};
    // The faces of Sims born or made on the lot: face regions, face templates, mesh overlays and
    // the face record.
    for (const std::uint32_t type : {0x8C93BF6Cu, 0x8C93E35Cu, 0x0C1FE246u})
        k[type] = {"face region, template and mesh overlay property sets", [](Bytes b, const Key&) {
                       if (ts2::propertyset::textMap(b).empty()) refuse("no property values");
                   }};
    k[0x46414345] = {"face records", [](Bytes b, const Key&) {
                         if (ts2::scene::readFaceRecord(b).pairs.empty()) refuse("a face record without pairs");
                     }};
    k[0xAC506764] = {"resource reference lists", [](Bytes b, const Key&) {
                         // The list takes 12 bytes and then 16 for each reference, so three
                         // references make 60 bytes. A list that ends early, or has something
                         // after its last reference, does not come out at the size of the
                         // resource.
                         if (ts2::scenegraph::readReferenceList(b).size() * 16 + 12 != b.size()) refuse("cut short");
                     }};
    k[0x4E524546] = {"name references", [](Bytes b, const Key&) {
                         if (b.empty()) refuse("an empty name");
                     }};
    k[0xCCCEF852] = {"face shapes", [](Bytes b, const Key&) { (void)ts2::faceshape::readFaceShape(b); }};
    k[0xEBFEE342] = {"installed packs records", [](Bytes b, const Key&) {
                         if (b.empty()) refuse("an empty installed packs record");
                     }};
    k[0xEBFEE33F] = {"DNA property sets", [](Bytes b, const Key&) {
                         if (ts2::propertyset::textMap(b).empty()) refuse("no DNA values");
                         // The text map has already shown that there are values. The property set
                         // itself must also be accepted by the reader that returns an optional.
                         expectExact(ts2::propertyset::read(b), "property set");
                     }};
    k[ts2::datatables::kType] = {"data tables", [](Bytes b, const Key&) {
                                     const auto d = ts2::datatables::readDataTables(b);
                                     if (d.bytesLeft) refuse("bytes left over");
                                     expectSame(b, dataTablesBytes(d));
                                 }};
    k[ts2::lotdesc::kType] = {"lot descriptions", [](Bytes b, const Key&) {
                                  (void)ts2::lotdesc::readLotDescription(b);
                                  expectExact(ts2::lotdesc::readExactLotDescription(b), "lot description");
                              }};
    k[ts2::nhoodterrain::kType] = {"neighborhood terrains", [](Bytes b, const Key&) {
                                       const auto t = ts2::nhoodterrain::readNeighborhoodTerrain(b);
                                       // Both sides must be at least 2 for there to be any ground.
                                       // The test stands before the comparison, since an empty
                                       // terrain could be laid out again as the same bytes and
                                       // would pass it.
                                       if (t.width < 2 || t.height < 2) refuse("the neighborhood has no terrain");
                                       expectSame(b, terrainBytes(t));
                                   }};
    k[ts2::nhoodobjects::kType] = {"neighborhood object lists", [](Bytes b, const Key&) {
                                       expectSame(
                                           b, neighborhoodObjectsBytes(ts2::nhoodobjects::readNeighborhoodObjects(b)));
                                   }};

    // The lot package.
    using namespace ts2::lotrecords;
    k[kLevelGridType] = {"level grids", [](Bytes b, const Key& key) {
                             // Instance 12 of this type is a list grid with a reader of its own.
                             // checkLot leaves the same instance out when it collects the grids,
                             // so the two places have to be changed together.
                             if (key.instance == 12) (void)readListGrid(b);
                             else (void)readLevelGrid(b);
                             // A second reading of the same bytes, for both layouts, which has to
                             // recognise the form the grid is written in.
                             if (!readGrid(b)) refuse("not in the written grid form");
                         }};
    k[kTileGridType] = {"tile grids", [](Bytes b, const Key& key) {
                            // As with the level grids, one instance of this type is laid out
                            // differently and needs the reader for counted tiles. The others take
                            // the plain one.
                            if (key.instance == 23790) (void)readCountedTileGrid(b);
                            else (void)readTileGrid(b);
                        }};
    k[kLotTexturePaintsType] = {"terrain paint lists", [](Bytes b, const Key&) {
                                    if (readLotTexturePaints(b).baseTexture.empty()) refuse("no base texture");
                                }};
    k[ts2::content::kWorldBoundsType] = {"lot bounds", [](Bytes b, const Key&) {
                                             const auto bounds = ts2::content::readWorldBounds(b);
                                             // Only a maximum below its minimum is refused. Equal
                                             // values pass, so bounds of 0 to 0 are still
                                             // accepted.
                                             if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY)
                                                 refuse("the lot's box is empty");
                                         }};
    k[kWallGraphType] = {"wall graphs", [](Bytes b, const Key&) {
                             const auto g = readWallGraph(b);
                             // A span has no comparison of its own, so the bytes are copied into a
                             // vector to be compared with what the writer gives, length included.
                             if (writeWallGraph(g) != std::vector<std::byte>(b.begin(), b.end()))
                                 refuse("the wall graph does not write back the same");
                         }};
    k[kWallLayerType] = {"wall layers", [](Bytes b, const Key&) { (void)readWallLayer(b); }};
    k[kStringMapType] = {"string maps", [](Bytes b, const Key&) { (void)readStringMap(b); }};
    k[kFencePostLayerType] = {"fence post layers", [](Bytes b, const Key&) { (void)readFencePostLayer(b); }};
    k[kRoofsType] = {"roof lists", [](Bytes b, const Key&) {
                         const auto roofs = readRoofs(b);
                         if (roofs.empty()) refuse("no roofs");
                         expectSame(b, roofsBytes(roofs));
                     }};
    k[kWordGroupsType] = {"word group records", [](Bytes b, const Key&) {
                              // This reader answers for the whole record: an empty result means
                              // that the bytes are not in the form the record is stored in.
                              if (!readWordGroups(b)) refuse("not in the stored form");
                          }};
    k[ts2::simi::kType] = {"lot infos", [](Bytes b, const Key&) {
                               (void)ts2::simi::readLotInfo(b);
                               expectExact(ts2::simi::readExactLotInfo(b), "lot info");
                           }};
    k[ts2::lotdesc::kPackageCopyType] = {
        "lot description copies",
        [](Bytes b, const Key&) { expectExact(ts2::lotdesc::readLotPackageDescription(b), "lot description copy"); }};
    k[ts2::cobject::kObjectClassId] = {"scene object records", [](Bytes b, const Key&) {
                                           (void)ts2::cobject::readLotObjects(b);
                                           expectExact(ts2::cobject::readRecord(b), "scene object");
                                       }};
    k[kLotCameraType] = {"camera views", [](Bytes b, const Key& key) {
                             // A neighborhood's saved view is its short form of one entry.
                             if (b.size() == 115) {
                                 if (!readNeighborhoodCamera(b)) refuse("a neighborhood view that does not read");
                                 return;
                             }
                             // Reached by views of any length other than 115. The instance is the
                             // hash of the camera's name, so a view stored under another name is
                             // refused before its bytes are read.
                             if (key.instance != nameHash16("Live")) refuse("not the live camera's view");
                             const auto view = readLotCameraView(b);
                             // Has to come before the next line, which looks into the view: an
                             // optional without a value must not be dereferenced. Entry 0 is
                             // itself optional and must be filled.
                             expectExact(view, "camera view");
                             if (!view->entries[0]) refuse("no entry 0");
                         }};

    // The catalogs and thumbnail packages; the object scripts are read as a whole package by
    // readBackCatalogs, since one of them is broken on purpose.
    k[ts2::content::kMaterialOverrideType] = {"material catalog entries", [](Bytes b, const Key&) {
                                                  const auto map = ts2::propertyset::textMap(b);
                                                  if (!map.contains("modelName") || !map.contains("family"))
                                                      refuse("a recolour without model or family");
                                              }};
    k[ts2::content::kSkinToneType] = {"skin tone entries", [](Bytes b, const Key&) {
                                          if (!ts2::propertyset::textMap(b).contains("genetic"))
                                              refuse("no genetic value");
                                      }};
    // Accepts any bytes, so that the scripts are counted and do not fail for want of a reader. The
    // next line gives the second script type a copy of this entry, and both add to one line of the
    // summary.
    k[ts2::content::kScriptModuleType] = {"Lua script resources", [](Bytes, const Key&) {}};
    k[ts2::content::kScriptType] = k[ts2::content::kScriptModuleType];
    // Shared by the five thumbnail types below. They also share their label, so the summary gives
    // one number for all of them.
    const auto thumbnail = [](Bytes b, const Key&) {
        if (!ts2::tga::decodeImage(b, 512)) refuse("the thumbnail does not decode");
    };
    k[ts2::content::CoveringColors::kWallType] = {"thumbnails", thumbnail};
    k[ts2::content::CoveringColors::kFloorType] = {"thumbnails", thumbnail};
    k[ts2::content::CoveringColors::kPlatformType] = {"thumbnails", thumbnail};
    k[ts2::content::CoveringColors::kOtherFenceType] = {"thumbnails", thumbnail};
    k[ts2::content::ObjectThumbnails::kThumbnailType] = {"thumbnails", thumbnail};
    // A lot's saved objects.
    k[ts2::objt::kResourceType] = {"objt object type tables",
                                   [](Bytes b, const Key&) { (void)ts2::objt::readObjectTypes(b); }};
    k[ts2::objm::kResourceType] = {"ObjM object modules", [](Bytes b, const Key& key) {
                                       // Instance 2 holds the object groups.
                                       if (key.instance == 2)
                                           expectExact(ts2::objm::readGroupsFull(b), "object groups");
                                       else (void)ts2::objm::readObjectModule(b);
                                   }};
    // The version is held by reference, as in the person records below. The table is built once,
    // but the version changes from package to package, and a copy would keep the value from the
    // time of building. The variable belongs to the caller and must outlive the table.
    k[0x584F424A] = {"XOBJ object records", [&recordVersion](Bytes b, const Key&) {
                         (void)ts2::xobj::readObjectRecord(b, recordVersion, ts2::xobj::kObjectKind);
                     }};
    k[0x50455253] = {"PERS person records", [&recordVersion](Bytes b, const Key&) {
                         (void)ts2::xobj::readObjectRecord(b, recordVersion, ts2::xobj::kPersonKind);
                     }};
    return k;
}

// Catalog bundles hold material definitions, read as the scene's assets read them: through the
// scenegraph container's header with its link limit.
std::map<std::uint32_t, Kind> bundleKinds() {
    namespace sg = ts2::scenegraph;
    std::map<std::uint32_t, Kind> k;
    // Has a label of its own, so materials in bundles are counted apart from those in the other
    // packages.
    k[kMaterialType] = {"catalog bundle entries", [](Bytes b, const Key&) {
                            expectRecord(b);
                            if (sg::readMaterialDefinition(b).materialType.empty()) refuse("a material of no type");
                        }};
    return k;
}

// The want tuning text shares its type with the user-interface scripts; its group tells it apart.
Kind wantTuningKind() {
    return {"want tuning texts", [](Bytes b, const Key&) {
                // A view over the caller's bytes, without a copy. It is used within this call,
                // while the bytes are still there.
                const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
                if (ts2::content::readWantLevels(text).empty()) refuse("no level rows");
            }};
}

std::vector<std::filesystem::path> packagesBelow(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".package") files.push_back(entry.path());
    // Directory iteration has no fixed order. Sorting makes the packages come in the same order on
    // every run, so the same broken install fails at the same package each time.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::byte> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read from the stream's buffer and leave the state flags alone, so what shows
    // here is a file that could not be opened: that sets the fail flag and not the end flag. An
    // empty file passes and gives no bytes.
    if (!in.good() && !in.eof()) refuse("can't read " + path.string());
    const auto* p = reinterpret_cast<const std::byte*>(chars.data());
    return {p, p + chars.size()};
}

// The records of one neighborhood agree with each other and with its folder: every family
// member is described, every relationship and tie joins described Sims, the DNA index lists
// the DNA records, the next neighbor id is free, and every lot described has its package.
void checkNeighborhood(const std::filesystem::path& folder) {
    // The folder's name is also the first part of the package's name and of its lots' names. A
    // folder N001 must hold N001_Neighborhood.package, and its lot 1 is Lots/N001_Lot1.package.
    const auto name = folder.filename().string();
    ts2::dbpf::Package package(folder / (name + "_Neighborhood.package"));
    // Everything is collected in one pass and compared after it, because a family may stand in the
    // index before its Sims are described. The sets also drop repeated values, and they are
    // sorted, which the test of the next id relies on.
    std::set<std::uint32_t> sims, simGuids, dna, lots, members, homes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::optional<std::vector<std::uint32_t>> dnaIndex;
    std::optional<std::uint16_t> nextId;
    for (const auto& entry : package.entries) {
        const auto& key = entry.key;
        if (key.type == ts2::sdsc::kType) {
            // Sims are known by two numbers. Relationships, ties and the next id use the low 16
            // bits of the instance, while families use the GUID, so each gets a set of its own and
            // the two must not be mixed.
            sims.insert(key.instance & 0xFFFF);
            // Families list their members by the GUIDs of their character definitions.
            simGuids.insert(ts2::sdsc::readSimDescription(package.read(entry)).guid);
        }
        if (key.type == 0xEBFEE33F) dna.insert(key.instance);
        // The key itself names both Sims, one in each half of the instance: 0x00010002 joins Sim 1
        // and Sim 2. The record need not be read for this, and the pair joins those from the
        // family ties in one list.
        if (key.type == ts2::srel::kType) pairs.emplace_back(key.instance >> 16, key.instance & 0xFFFF);
        if (key.type == ts2::lotdesc::kType) {
            const auto d = ts2::lotdesc::readLotDescription(package.read(entry));
            // The lot's number is stored in the description and in the key. They must agree,
            // because the homes of families and the names of the lot packages are both compared
            // with the number from the key.
            if (d.lotNumber != key.instance) refuse(name + ": a lot description under another lot's number");
            lots.insert(key.instance);
        }
        if (key.type == ts2::fami::kType) {
            const auto f = ts2::fami::readFamily(package.read(entry));
            members.insert(f.members.begin(), f.members.end());
            // A family without a home is left out here, as its lot number should not be looked up
            // among the lots.
            if (f.hasHome()) homes.insert(f.homeLot);
        }
        if (key.type == ts2::famt::kType)
            for (const auto& sim : ts2::famt::readFamilyTies(package.read(entry)).sims)
                for (const auto& tie : sim.ties) pairs.emplace_back(sim.simId, tie.otherSim);
        if (key.type == ts2::ngbh::kDnaIndexType) dnaIndex = ts2::ngbh::readDnaIndex(package.read(entry));
        if (key.type == ts2::ngbh::kNextNeighborIdType) nextId = ts2::ngbh::readNextNeighborId(package.read(entry));
    }
    for (auto m : members)
        if (!simGuids.count(m)) refuse(fmt::format("{}: family member {:#x} has no Sim description", name, m));
    for (auto [a, b] : pairs)
        if (!sims.count(a) || !sims.count(b))
            refuse(fmt::format("{}: Sims {} and {} are not both described", name, a, b));
    // Compared as sets, so the order of the index does not matter. A missing DNA record is refused
    // as well as one that is not listed. The index must be there even when there are no DNA
    // records.
    if (!dnaIndex || std::set<std::uint32_t>(dnaIndex->begin(), dnaIndex->end()) != dna)
        refuse(name + ": the DNA index does not list the DNA records");
    // The last element of the sorted set is the highest id in use. With Sims 1, 2 and 3 described,
    // a next id of 3 is refused and 4 passes. Without Sims any id will do, and the test for
    // emptiness keeps rbegin from being read then.
    if (!nextId || (!sims.empty() && *nextId <= *sims.rbegin())) refuse(name + ": the next neighbor id is taken");
    for (auto home : homes)
        if (!lots.count(home)) refuse(fmt::format("{}: home lot {} is not described", name, home));
    for (auto lot : lots)
        if (!std::filesystem::is_regular_file(folder / "Lots" / fmt::format("{}_Lot{}.package", name, lot)))
            refuse(fmt::format("{}: lot {} has no lot package", name, lot));
}

// A lot's build state agrees with itself: the wall graph of the lot closes its rooms (every
// node ends at least two walls; a parting wall meets another in three), the grids have the graph's levels, and the
// lot's copy of its description has the graph's size.
void checkLot(const std::filesystem::path& file) {
    ts2::dbpf::Package package(file);
    std::optional<ts2::lotrecords::WallGraph> walls;
    std::optional<ts2::lotdesc::LotDescriptionBody> description;
    std::vector<ts2::lotrecords::LevelGrid> grids;
    for (const auto& entry : package.entries) {
        const auto& key = entry.key;
        // The type alone does not settle it: the graph that makes the lot's rooms is the one under
        // instance 5, and others of its type are passed over here.
        if (key.type == ts2::lotrecords::kWallGraphType && key.instance == 5)
            walls = ts2::lotrecords::readWallGraph(package.read(entry));
        // Instance 12 has the list layout, which readLevelGrid is not meant for; kinds() reads it
        // with another reader.
        if (key.type == ts2::lotrecords::kLevelGridType && key.instance != 12)
            grids.push_back(ts2::lotrecords::readLevelGrid(package.read(entry)));
        if (key.type == ts2::lotdesc::kPackageCopyType)
            description = ts2::lotdesc::readLotPackageDescription(package.read(entry));
    }
    const auto name = file.filename().string();
    // Both are optional until here and are dereferenced freely below, so this test has to come
    // first.
    if (!walls || !description) refuse(name + ": no wall graph or no description");
    // Counts how many wall ends meet at each node. Four walls around one room give its four
    // corners 2 each. A parting wall that meets an outer wall at a node splits it there, and that
    // node has 3. A wall that stands free leaves a node with 1.
    std::map<std::uint32_t, int> ends;
    for (const auto& w : walls->walls) {
        if (!walls->node(int(w.nodeA)) || !walls->node(int(w.nodeB))) refuse(name + ": a wall to a missing node");
        ++ends[w.nodeA];
        ++ends[w.nodeB];
    }
    // A graph without walls has no ends and is refused too, since any_of over nothing would find
    // no fault in it.
    if (ends.empty() || std::any_of(ends.begin(), ends.end(), [](const auto& e) { return e.second < 2; }))
        refuse(name + ": the walls do not close a room");
    for (const auto& g : grids)
        if (std::int32_t(g.levelCount) != walls->levelCount) refuse(name + ": a grid without the lot's levels");
    // The graph's sizes are signed and the description's are converted to match, so the comparison
    // is between like types. Width goes with tilesX and depth with tilesY.
    if (std::int32_t(description->width) != walls->tilesX || std::int32_t(description->depth) != walls->tilesY)
        refuse(name + ": the description's size is not the lot's");
}

// The models of a package hold together: from each resource node its shapes, their
// geometry nodes (by link or by name) and geometry, the materials the shapes name, their
// base textures and the large levels those name are all in the package; every group a
// shape names is in its geometry; every light the node places is linked under its tag.
// Gives the number of models.
std::size_t checkModels(const std::filesystem::path& file) {
    namespace sg = ts2::scenegraph;
    ts2::dbpf::Package package(file);
    const auto name = file.filename().string();
    // Holds pointers into the package's own list of entries, so the package must stay alive and
    // its list unchanged while this map is in use.
    std::unordered_map<Key, const ts2::dbpf::IndexEntry*> byKey;
    for (const auto& entry : package.entries) byKey[entry.key] = &entry;
    // The lookup behind every link and name below. It reports a missing target with the
    // description given in "what" and the full key. As refuse does not return, the iterator is
    // valid where the bytes are read.
    const auto bytesOfKey = [&](const Key& key, std::string_view what) {
        const auto it = byKey.find(key);
        if (it == byKey.end())
            refuse(fmt::format("{}: {} 0x{:08X} 0x{:08X} 0x{:08X} is not in the package", name, what, key.type,
                               key.group, key.instance));
        return package.read(*it->second);
    };
    // Turns a type and a resource name into a key through modelKey and goes on as for a link. The
    // name itself then serves as the description in the message.
    const auto bytesOfName = [&](std::uint32_t type, const std::string& resource) {
        return bytesOfKey(modelKey(type, resource), resource);
    };

    std::size_t models = 0;
    for (const auto& entry : package.entries) {
        // Each resource node counts as one model, so a package without any gives 0 and adds no
        // line to the summary.
        if (entry.key.type != kResourceNodeType) continue;
        const auto node = sg::readResourceNode(package.read(entry));
        std::set<std::string> lights;
        for (const auto& link : node.header.links) {
            // The mask drops the last byte, so one test covers the light types that differ in it:
            // 0xC9C81BA3 and 0xC9C81B9B both become 0xC9C81B00. The tags are gathered here and
            // compared with the placed lights after all links have been seen.
            if ((link.type & 0xFFFFFF00) == 0xC9C81B00) lights.insert(sg::readLight(bytesOfKey(link, "a light")).tag);
            if (link.type != kShapeType) continue;
            const auto shape = sg::readShape(bytesOfKey(link, "a shape"));
            std::set<std::string> groups;
            for (std::size_t i = 0; i < shape.itemLinks.size(); ++i) {
                std::vector<std::byte> geometryNode;
                // An item either holds an index into the shape's own links or, when that is empty,
                // is found by the name at the same position in itemNames. Both ways end with the
                // bytes of a geometry node. Index 0 is a valid link, which is why the optional is
                // tested and not the number.
                if (const auto index = shape.itemLinks[i]) {
                    if (*index >= shape.header.links.size())
                        refuse(name + ": a shape item links past the shape's links");
                    geometryNode = bytesOfKey(shape.header.links[*index], "a geometry node");
                } else {
                    geometryNode = bytesOfName(kGeometryNodeType, shape.itemNames[i]);
                }
                for (const auto& meshLink : sg::readLinks(geometryNode).links) {
                    if (meshLink.type != kGeometryDataType) continue;
                    // The group names of all items of the shape go into one set, so a part may
                    // draw a group from any of them.
                    for (const auto& g : sg::readMesh(bytesOfKey(meshLink, "a geometry")).groups) groups.insert(g.name);
                }
            }
            for (const auto& part : shape.parts) {
                if (!groups.count(part.subset))
                    refuse(fmt::format("{}: the shape draws {}, not in its geometry", name, part.subset));
                // The shape gives the name without its ending. The ending is added to get the
                // resource's name, "_txmt" here and "_txtr" for the base texture below; the names
                // of large levels are used as they stand.
                const auto material = sg::readMaterialDefinition(bytesOfName(kMaterialType, part.material + "_txmt"));
                const auto base = material.properties.find("stdMatBaseTextureName");
                // A material without a base texture, or with an empty name for it, is accepted and
                // has no texture to follow.
                if (base == material.properties.end() || base->second.empty()) continue;
                for (const auto& level : sg::readImageData(bytesOfName(kTextureType, base->second + "_txtr")).levels)
                    if (!level.lifoName.empty()) (void)sg::readLevelInfo(bytesOfName(kLevelInfoType, level.lifoName));
            }
        }
        // Runs after the loop over the links, as the set of tags must be complete. A placed light
        // is matched by its name to the tag inside a linked light, so a link to the light under
        // another tag is not enough.
        for (const auto& n : node.nodes)
            if (n.kind == sg::NodeKind::lightReference && !lights.count(n.name))
                refuse(fmt::format("{}: the light {} is placed but not linked", name, n.name));
        ++models;
    }
    return models;
}

} // namespace

std::vector<std::string> readBackSampleInstall(const SampleInstall& s) {
    // Declared before the table on purpose: the readers of object and person records keep a
    // reference to this variable and see each new value it is given below.
    std::uint32_t recordVersion = ts2::xobj::kWrittenVersion;
    const auto table = kinds(recordVersion);
    const Kind wantTuning = wantTuningKind();
    std::map<std::string, std::size_t> counts;
    const auto bundleTable = bundleKinds();
    for (const auto& file : packagesBelow(s.root)) {
        const bool bundle = file.filename().string().ends_with(".bundle.package");
        ts2::dbpf::Package package(file);
        // Set back for every package, so that one lot's version does not carry over to the next
        // package that has no object module.
        recordVersion = ts2::xobj::kWrittenVersion;
        // A pass of its own before the reading, because the object records may stand ahead of the
        // module in the index and would then be read with the wrong version. Instance 1 is the
        // module; instance 2 holds the groups.
        for (const auto& entry : package.entries)
            if (entry.key.type == ts2::objm::kResourceType && entry.key.instance == 1)
                recordVersion = ts2::objm::readObjectModule(package.read(entry)).version;
        for (const auto& entry : package.entries) {
            // The directory belongs to the package format and holds no content, so it is neither
            // read nor counted.
            if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
            const auto& key = entry.key;
            const auto where =
                fmt::format("{}: resource 0x{:08X} 0x{:08X} 0x{:08X}", std::filesystem::relative(file, s.root).string(),
                            key.type, key.group, key.instance);
            const Kind* kind = nullptr;
            // The order decides. The tuning group comes before the tables, because type 0 would
            // otherwise be taken for a script. The bundle table comes before the general one,
            // which also knows materials. A type that the bundle table lacks falls through to the
            // general table, even in a bundle.
            if (key.type == 0 && key.group == ts2::content::kWantTuningGroup) kind = &wantTuning;
            else if (const auto b = bundleTable.find(key.type); bundle && b != bundleTable.end()) kind = &b->second;
            else if (const auto k = table.find(key.type); k != table.end()) kind = &k->second;
            if (!kind) refuse(where + " has no reader here");
            // The reading of the entry is inside too, so a resource that cannot be unpacked is
            // reported with its package and key like one that its reader refuses.
            try {
                const auto bytes = package.read(entry);
                kind->read(bytes, key);
            } catch (const std::exception& e) {
                refuse(fmt::format("{} does not read back: {}", where, e.what()));
            }
            // Reached when the reader has come back without throwing, so the summary counts
            // resources that were really read.
            ++counts[kind->label];
        }
    }
    // Starts when every resource has been read on its own. A failure from here on points to
    // resources that do not fit together, and not to the layout of a single one. Models are
    // followed in the packages that lie directly in a folder called Sims3D.
    for (const auto& file : packagesBelow(s.root))
        if (file.parent_path().filename() == "Sims3D")
            if (const auto models = checkModels(file)) counts["models that hold together"] += models;
    // The loose pictures are not in any package, so the loop above did not see them. They are
    // found by their ending wherever they lie below the root.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s.root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
        if (!decodedPictureSize(fileBytes(entry.path())))
            refuse(std::filesystem::relative(entry.path(), s.root).string() + " does not decode");
        ++counts["picture files"];
    }
    const auto hoods = s.saveFolder / "Neighborhoods";
    for (const auto& folder : std::filesystem::directory_iterator(hoods)) {
        if (!folder.is_directory()) continue;
        checkNeighborhood(folder.path());
        ++counts["neighborhoods that hold together"];
        // A neighborhood may have no Lots folder. checkNeighborhood has by then refused one that
        // describes a lot without its package.
        if (!std::filesystem::is_directory(folder.path() / "Lots")) continue;
        for (const auto& lot : std::filesystem::directory_iterator(folder.path() / "Lots")) {
            // Every entry of the folder is opened as a lot package, so nothing else may be put
            // there.
            checkLot(lot.path());
            ++counts["lots that hold together"];
        }
    }
    // The map is sorted by label, so the lines come in the same order on every run. The catalogs'
    // lines are added after them in the order readBackCatalogs gives.
    std::vector<std::string> lines;
    for (const auto& [label, count] : counts) lines.push_back(fmt::format("read back {} {}", count, label));
    for (auto& line : readBackCatalogs(s)) lines.push_back(std::move(line));
    return lines;
}

} // namespace sample
