// Writes the binary seed inputs of the fuzz targets: small valid files of every kind the readers
// take, made with the same writers as the game's data, and a few near-valid cuts of them.
//
//     fuzzseeds <tests/fuzz/corpus>
//
// The seeds are committed; run this again only when a format changes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LevelWriter.h"
#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "ai/RouteTable.h"
#include "ModelWriter.h"
#include "math/ByteStreamWriter.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "platform/audio/SoundFileWriter.h"
#include "platform/gfx/DdsFile.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ImageWriter.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Set once in main before the first seed function runs. Save puts every folder below it, so a call
// made earlier would write relative to the working directory.
fs::path g_root;

// Replaces an existing seed of the same name and ends the whole run with status 1 on a write
// error, so callers have no result to check. A failed open is caught too: the stream stays in its
// failed state through the write, up to the test below.
void Save(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path folder = g_root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzzseeds: cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

// Binary mode keeps the bytes as they are on disk, with no newline translation. A file that cannot
// be opened gives an empty result, so callers check first that the writer succeeded.
Bytes ReadBack(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole file, and the same cut in half: a file that ends inside a section.
void SaveWithCut(const std::string& target, const std::string& name, const Bytes& bytes)
{
    Save(target, name, bytes);
    // The half is rounded down: a file of 101 bytes leaves a cut of 50. The prefix keeps both
    // files side by side in one folder.
    Save(target, "cut-" + name, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
}

// A cube around the origin with 8 shared corners and 12 triangles. half must not be zero, because
// the corners are divided by it, and groups must be at least 1, because the triangles are dealt
// out by a remainder. With more than 12 groups the last ones stay empty.
assetgen::MeshData Box(float half, int groups)
{
    assetgen::MeshData mesh;
    const float s = half;
    const Vector3 corners[8] = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
                                {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s}};
    // Dividing a corner by half makes each component of the second vector 1 or -1, whatever the
    // size of the box.
    for (const Vector3& c : corners) mesh.vertices.push_back({c, c * (1.0f / s), 0xFFFFFFFFu, 0.0f, 0.0f});
    // Two triangles to a side, all wound alike: the cross product (b - a) x (c - a) points into
    // the box. For 0, 1, 2 on the side at z = -s it is (0, 0, 4s²). A triangle added here must
    // keep that order.
    const std::uint16_t faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                                        {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}};
    mesh.groups.resize(static_cast<std::size_t>(groups));
    // Deals the triangles out in turn. With two groups the even ones go to group 0 and the odd
    // ones to group 1, so each group gets six and every side of the box is split between them.
    for (int f = 0; f < 12; ++f)
        mesh.groups[static_cast<std::size_t>(f % groups)].push_back({faces[f][0], faces[f][1], faces[f][2]});
    return mesh;
}

// Goes from a plain model to ones with more optional parts. A model that Encode refuses gets no
// file and the run goes on, unlike a failed write, which ends it.
void ModelSeeds()
{
    assetgen::ModelData crate;
    crate.main = Box(1.0f, 1);
    crate.shapes.push_back(assetgen::ShapeData::Box({0, 0, 0}, {2, 2, 2}));
    crate.textures.push_back("crate.png");
    Bytes bytes;
    if (assetgen::ModelWriter::Encode(crate, bytes)) SaveWithCut("model_file", "crate.mdl", bytes);

    // A car: two groups, wheels, an emitter, hardpoints, strip lists (version 1.1).
    assetgen::ModelData car;
    car.main = Box(1.5f, 2);
    car.shapes.push_back(assetgen::ShapeData::Box({0, 0.5f, 0}, {2, 1, 4}));
    car.shapes.push_back(assetgen::ShapeData::Sphere({0, 0, 0}, 2.0f));
    for (int w = 0; w < 4; ++w) {
        assetgen::SubMeshData wheel;
        wheel.mesh = Box(0.3f, 1);
        // The low bit of w picks the side and w / 2 the end: wheel 0 is at (-1, 0, -1.5), wheel 1
        // at (1, 0, -1.5), wheel 2 at (-1, 0, 1.5) and wheel 3 at (1, 0, 1.5). The radius equals
        // the half size of the wheel's mesh.
        wheel.volume = assetgen::ShapeData::Sphere({w % 2 ? 1.0f : -1.0f, 0.0f, w / 2 ? 1.5f : -1.5f}, 0.3f);
        car.subMeshes.push_back(wheel);
    }
    car.textures = {"caddy_paint.png", "dirt.png"};
    assetgen::EmitterData smoke;
    smoke.kind = 0;
    smoke.speedMin = 0.01f;
    smoke.speedRange = 0.01f;
    smoke.spread = 0.2f;
    smoke.interval = 50.0f;
    smoke.life = 500.0f;
    smoke.direction = {0, 1, 0};
    car.emitters.push_back(smoke);
    car.hardpoints = {{0, 1, 0}, {0, 1, 1}};
    car.stripLists = true;
    if (assetgen::ModelWriter::Encode(car, bytes)) SaveWithCut("model_file", "car.mdl", bytes);

    // A weapon with a muzzle, a prop with a pivot.
    assetgen::ModelData weapon;
    weapon.main = Box(0.5f, 1);
    weapon.shapes.push_back(assetgen::ShapeData::Sphere({0, 0, 0}, 0.5f));
    // Of the three models only this one sets a muzzle and a pivot; the crate and the car leave
    // both at their defaults.
    weapon.muzzle = Vector3{0, 0, 1};
    weapon.pivot = Vector3{0, -0.5f, 0};
    if (assetgen::ModelWriter::Encode(weapon, bytes)) Save("model_file", "weapon.mdl", bytes);
}

// Builds the same ground, materials, light, spawn points and barrel on every call, 25 vertices and
// 32 triangles in all. The two flags change only whether a tree is added and whether strip lists
// are asked for, so the seeds made from it differ in nothing else.
LevelDescription SmallLevel(bool withTree, bool stripLists)
{
    LevelDescription level;
    level.withStripLists = stripLists;
    const int n = 4;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            FileVertex v;
            // The grid runs from -80 to 80 in steps of 40, and the remainder gives uneven heights
            // from 0 to 2. For x = 2, z = 4 the height is 8 % 3 = 2 and the position (0, 2, 80).
            v.position = {float(x) * 40.0f - 80.0f, float((x * z) % 3), float(z) * 40.0f - 80.0f};
            v.normal = {0, 1, 0};
            v.u = float(x) / n;
            v.v = float(z) / n;
            level.vertices.push_back(v);
        }
    level.groups.resize(2);
    level.groups[0].value = 0;
    // The values 0 and 1 are also the places of grass and road in level.materials below; keep the
    // two in step.
    level.groups[1].value = 1;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Rows hold n + 1 = 5 vertices. The square at x = 1, z = 2 starts at vertex 11 and
            // gives the triangles 11, 16, 12 and 12, 16, 17, both wound so that their cross
            // product points up like the vertex normals.
            const auto i = static_cast<std::uint16_t>(z * (n + 1) + x);
            // A checkerboard: squares with an even x + z go to group 0, the others to group 1,
            // which gives each group 8 squares or 16 triangles.
            TriangleGroup& g = level.groups[static_cast<std::size_t>((x + z) % 2)];
            FileTriangle a, b;
            a.index = {i, static_cast<std::uint16_t>(i + n + 1), static_cast<std::uint16_t>(i + 1)};
            b.index = {static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + n + 1),
                       static_cast<std::uint16_t>(i + n + 2)};
            g.triangles.push_back(a);
            g.triangles.push_back(b);
        }
    MaterialRecord grass, road;
    grass.SetTextureName("LevelGrass.png");
    road.SetTextureName("LevelRoad.png");
    level.materials = {grass, road};
    level.hasSun = true;
    level.sun.direction = {0.3f, -1.0f, 0.2f};
    level.sun.intensity = 1.0f;
    level.sun.colour = {1.0f, 0.9f, 0.8f};
    level.ambient = {0.2f, 0.2f, 0.25f};
    SpawnPointRecord crate;
    crate.position = {0, 2, 0};
    crate.up = {0, 1, 0};
    crate.direction = {0, 0, 1};
    level.spawnPoints = {crate};
    // The first spawn point is already stored as a copy, so the record can be changed and added
    // again. The second one keeps its up and direction.
    crate.kind = 1;
    crate.position = {20, 2, 20};
    level.spawnPoints.push_back(crate);
    LevelEntityRecord barrel;
    barrel.SetModelName("barrel");
    barrel.kind = 1;
    barrel.mass = 20.0f;
    barrel.health = 100;
    barrel.position = {10, 1, -10};
    barrel.up = {0, 1, 0};
    barrel.direction = {1, 0, 0};
    level.objects = {barrel};
    if (withTree) {
        // The tree is built from the finished vertices and groups, so this has to come after the
        // loops above. The limits are small to suit this level: it has 32 triangles against 8 for
        // a leaf, and its squares have a half width of 20.
        QuadTreeLimits limits;
        limits.maxTrianglesPerLeaf = 8;
        limits.minHalfExtent = 20.0f;
        level.tree = LevelWriter::BuildTree(level.vertices, level.groups, limits);
    }
    return level;
}

void LevelSeeds()
{
    // Both targets get the same three levels under the same names. Only the one with a tree and
    // strip lists is also cut.
    for (const char* target : {"level_file", "level_manager"}) {
        SaveWithCut(target, "tree-1.1.qor", LevelWriter::Serialize(SmallLevel(true, true)));
        Save(target, "tree-1.0.qor", LevelWriter::Serialize(SmallLevel(true, false)));
        Save(target, "flat.qor", LevelWriter::Serialize(SmallLevel(false, false)));
    }
}

platform::gfx::ImageLevel Pattern(int w, int h, int d = 1)
{
    platform::gfx::ImageLevel level;
    level.width = w;
    level.height = h;
    level.depth = d;
    // Four bytes per texel over all depth slices: 4 x 4 x 2 gives 128 bytes. The factors are
    // widened first, so the product is not computed in int.
    level.rgba.resize(std::size_t(w) * std::size_t(h) * std::size_t(d) * 4);
    // The cast keeps the low eight bits: byte 10 is 370 + 1 = 371, stored as 115. With i * 37
    // alone the pattern would repeat every 256 bytes; i / 7 shifts it, so byte 256 is 36 where
    // byte 0 is 0.
    for (std::size_t i = 0; i < level.rgba.size(); ++i) level.rgba[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    return level;
}

void ImageSeeds()
{
    using namespace platform::gfx;
    Image flat;
    // One surface with its full mip chain, each level half the one before, down to 1 x 1. The
    // outer list holds surfaces and the inner one levels; the cube below has six surfaces of one
    // level instead.
    flat.surfaces = {{Pattern(8, 8), Pattern(4, 4), Pattern(2, 2), Pattern(1, 1)}};
    const Bytes plain = WriteDds(flat);
    SaveWithCut("dds", "rgba-mips.dds", plain);
    Image cube;
    cube.type = TextureType::Cube;
    cube.surfaces.assign(6, {Pattern(4, 4)});
    Save("dds", "cube.dds", WriteDds(cube));
    Image volume;
    volume.type = TextureType::Volume;
    volume.surfaces = {{Pattern(4, 4, 2)}};
    Save("dds", "volume.dds", WriteDds(volume));
    // DXT packs blocks of 4 x 4 texels, and the sides used here are all multiples of four. The
    // three kinds also differ in shape: square, wide and tall.
    Save("dds", "dxt1.dds", WriteDdsCompressed2D(Pattern(8, 8), DxtKind::Dxt1));
    Save("dds", "dxt3.dds", WriteDdsCompressed2D(Pattern(8, 4), DxtKind::Dxt3));
    Save("dds", "dxt5.dds", WriteDdsCompressed2D(Pattern(4, 8), DxtKind::Dxt5));

    Save("image", "rgba-mips.dds", plain);
    Save("image", "dxt5.dds", WriteDdsCompressed2D(Pattern(8, 8), DxtKind::Dxt5));
    // The other formats through the image writer, via a scratch file.
    std::vector<std::uint32_t> argb(6 * 5);
    // The pixels differ from each other, and the top byte is not constant: it is 0x80 up to i = 25
    // and 0x81 from i = 26, where the product passes 24 bits.
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0x80000000u | static_cast<std::uint32_t>(i * 0x0A1B2C);
    // Both loops below write here under a fixed name, and the folder is removed only after the
    // last file has been read back.
    const fs::path scratch = fs::temp_directory_path() / "qor-fuzzseed";
    fs::create_directories(scratch);
    for (const char* ext : {"png", "jpg", "tga", "bmp"}) {
        const fs::path file = scratch / (std::string("seed.") + ext);
        // No format is passed, so the extension in the path is all that tells the writer which
        // kind to make. The sound writer further down is given its format explicitly.
        if (!WriteImageFile(file.string(), 6, 5, argb)) {
            std::fprintf(stderr, "fuzzseeds: cannot write a %s\n", ext);
            std::exit(1);
        }
        SaveWithCut("image", std::string("small.") + ext, ReadBack(file));
    }

    std::vector<float> tone(400);
    // A square wave of ten periods, each 20 values at 0.5 followed by 20 at -0.5: tone[19] is 0.5
    // and tone[20] is -0.5.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>((i % 40) < 20 ? 1 : -1);
    // The two WAV rows differ only in the channel count; every row is written from the same 400
    // values.
    const struct {
        platform::audio::SoundFileFormat format;
        const char* name;
        int channels;
    } sounds[] = {{platform::audio::SoundFileFormat::Wav16, "mono.wav", 1},
                  {platform::audio::SoundFileFormat::Wav16, "stereo.wav", 2},
                  {platform::audio::SoundFileFormat::OggVorbis, "tone.ogg", 1},
                  {platform::audio::SoundFileFormat::Mp3, "tone.mp3", 1}};
    for (const auto& s : sounds) {
        const fs::path file = scratch / s.name;
        std::string error;
        if (!platform::audio::WriteSoundFile(file.string(), tone, s.channels, 22050, s.format, error)) {
            std::fprintf(stderr, "fuzzseeds: cannot write %s: %s\n", s.name, error.c_str());
            std::exit(1);
        }
        SaveWithCut("sound_file", s.name, ReadBack(file));
    }
    fs::remove_all(scratch);
}

// Appends one body state and clears nothing, so several can follow each other in one buffer. The
// order of the four parts is the record's layout: a change here alters every body_state and
// body_state_set seed.
void WriteState(ByteStreamWriter& w, const Vector3& position, const Quaternion& q, const Vector3& spin,
                const Vector3& velocity)
{
    WriteVector3(w, position);
    WriteQuaternion(w, q);
    WriteVector3(w, spin);
    WriteVector3(w, velocity);
}

void RecordSeeds()
{
    ByteStreamWriter w;
    WriteState(w, {1, 2, 3}, Quaternion{}, {0, 0.5f, 0}, {10, 0, -4});
    Save("body_state", "resting.bin", w.Buffer());
    w.Clear();
    // The two equal parts of the quaternion square to about 0.5 each, so its length is 1 within
    // rounding.
    WriteState(w, {-500, 20, 300}, Quaternion{0.7071f, 0, 0.7071f, 0}, {3, -2, 1}, {40, 0, 60});
    Save("body_state", "moving.bin", w.Buffer());
    const Bytes moving = w.Buffer();
    // Ends inside the record. The state has to take up at least 40 bytes, or this range would run
    // past the end of the buffer.
    Save("body_state", "short.bin", Bytes(moving.begin(), moving.begin() + 40));

    // The body's state comes first, then a byte with the number of wheels, then one state per
    // wheel. With 0 the file ends after the count byte.
    for (std::uint8_t wheels : {0, 4, 6}) {
        w.Clear();
        WriteState(w, {0, 1, 0}, Quaternion{}, {}, {5, 0, 0});
        w.WriteUInt8(wheels);
        for (std::uint8_t i = 0; i < wheels; ++i) WriteState(w, {float(i), 0.3f, 1}, Quaternion{}, {20, 0, 0}, {5, 0, 0});
        Save("body_state_set", "car-" + std::to_string(wheels) + "-wheels.bin", w.Buffer());
    }
    w.Clear();
    WriteState(w, {0, 1, 0}, Quaternion{}, {}, {});
    // The count promises seven wheels, but no wheel state follows it.
    w.WriteUInt8(7);
    Save("body_state_set", "seven-wheels.bin", w.Buffer());

    // Byte streams: a program of reads (first byte its length), then the stream.
    w.Clear();
    const std::uint8_t program[] = {0, 2, 4, 6, 8, 9, 10, 10, 7, 11, 3, 5};
    // The program's entries are single bytes, so sizeof is also their number, 12 here. It has to
    // fit in the one byte written for it.
    w.WriteUInt8(sizeof program);
    w.Write(program, sizeof program);
    w.WriteUInt8(7);
    w.WriteUInt16(0x1234);
    w.WriteUInt32(0xDEADBEEF);
    w.WriteFloat(1.0f);
    WriteVector3(w, {1, 2, 3});
    WriteQuaternion(w, Quaternion{});
    WriteString(w, "Player one");
    // At 130 characters the length needs more than seven bits, unlike that of the short name
    // before it.
    WriteString(w, std::string(130, 'x'));
    w.WriteBool(true);
    Save("byte_stream", "every-read.bin", w.Buffer());
    w.Clear();
    const std::uint8_t strings[] = {10, 10, 10};
    // Three reads are asked for, but the stream behind them holds only the four bytes of tooLong.
    w.WriteUInt8(sizeof strings);
    w.Write(strings, sizeof strings);
    const std::uint8_t tooLong[] = {0x05, 0x81, 'a', 'b'};  // 133 bytes declared, 2 there
    w.Write(tooLong, sizeof tooLong);
    Save("byte_stream", "string-too-long.bin", w.Buffer());
}

// Navigation meshes: two cells with their routes, the same saved before the routes were built,
// a field of squares with a full table, and a cell of four corners beside a line of two.
// Projectile records as the host sends them: a kind byte, position, direction, up, speed.
void ProjectileSeeds()
{
    ByteStreamWriter w;
    // Starts a fresh record on every call and returns a copy of the buffer, so an earlier result
    // survives the next call. Up is the same for all records.
    auto record = [&](std::uint8_t kind, const Vector3& at, const Vector3& direction, float speed) {
        w.Clear();
        w.WriteUInt8(kind);
        WriteVector3(w, at);
        WriteVector3(w, direction);
        WriteVector3(w, {0, 1, 0});
        w.WriteFloat(speed);
        return w.Buffer();
    };
    Save("projectile_record", "bullet.bin", record(0, {10, 4, -20}, {0, 0, 1}, 0));
    // The direction has length 1, as 0.36 + 0.64 = 1, without lying along an axis.
    Save("projectile_record", "rocket.bin", record(1, {0, 5, 0}, {0.6f, 0, 0.8f}, 120));
    Save("projectile_record", "blast.bin", record(12, {-40, 2, 7}, {1, 0, 0}, 0));
    // One above the kind 12 of the blast; apart from that number the record is well formed.
    Save("projectile_record", "no-such-kind.bin", record(13, {0, 0, 0}, {0, 0, 1}, 0));
    // A direction of length zero, which cannot be normalised.
    Save("projectile_record", "no-direction.bin", record(0, {0, 0, 0}, {0, 0, 0}, 0));
    const Bytes rocket = record(1, {0, 5, 0}, {0, 0, 1}, 120);
    Save("projectile_record", "short.bin", Bytes(rocket.begin(), rocket.begin() + 20));
}

void NavMeshSeeds()
{
    const auto cell = [](std::vector<std::uint16_t> corners, std::vector<std::uint16_t> neighbours,
                         Vector3 centre) {
        NavCell c;
        c.vertices = std::move(corners);
        c.neighbours = std::move(neighbours);
        c.normal = {0, 1, 0};
        c.centre = centre;
        return c;
    };
    const auto vertex = [](Vector3 position, std::vector<std::uint16_t> cells) {
        NavVertex v;
        v.position = position;
        v.cells = std::move(cells);
        return v;
    };
    NavMesh two;
    // A square of side 2 split along the diagonal from vertex 0 to vertex 2. The links have to
    // agree in both directions: each cell names the other as neighbour, and the two diagonal
    // vertices below list both cells while the others list one.
    two.cells = {cell({0, 1, 2}, {1}, {1.5f, 0, 0.5f}), cell({0, 2, 3}, {0}, {0.5f, 0, 1.5f})};
    two.vertices = {vertex({0, 0, 0}, {0, 1}), vertex({2, 0, 0}, {0}), vertex({2, 0, 2}, {0, 1}),
                    vertex({0, 0, 2}, {1})};
    // One entry for each ordered pair of cells, so two cells need four.
    two.routes = {0, 1, 0, 1};
    SaveWithCut("nav_mesh", "two-cells.mesh", two.FileBytes());
    two.routes.clear();
    Save("nav_mesh", "no-routes.mesh", two.FileBytes());

    NavMesh field;
    const int side = 3;
    // The 16 vertices start without cells; the loop below adds each cell to its corners as it is
    // made.
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x) field.vertices.push_back(vertex({float(x), 0, float(z)}, {}));
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            const auto corner = [&](int cx, int cz) { return static_cast<std::uint16_t>(cz * (side + 1) + cx); };
            // Each square adds two cells, so a is 2 * (z * side + x): the square x = 1, z = 1 gets
            // a = 8 and b = 9. Cell a has the edges towards z - 1 and x + 1, cell b those towards
            // z + 1 and x - 1, and they share the diagonal.
            const auto a = static_cast<std::uint16_t>(field.cells.size());
            const std::uint16_t b = a + 1;
            std::vector<std::uint16_t> aAround = {b}, bAround = {a};
            // Across an edge lies the other kind of triangle of the next square. For a = 8 that is
            // cell 3 at z - 1 and cell 11 at x + 1; for b = 9 it is cell 14 at z + 1 and cell 6 at
            // x - 1. The conditions drop neighbours outside the field.
            if (z > 0) aAround.push_back(static_cast<std::uint16_t>(a - 2 * side + 1));
            if (x + 1 < side) aAround.push_back(static_cast<std::uint16_t>(a + 3));
            if (z + 1 < side) bAround.push_back(static_cast<std::uint16_t>(b + 2 * side - 1));
            if (x > 0) bAround.push_back(static_cast<std::uint16_t>(b - 3));
            field.cells.push_back(cell({corner(x, z), corner(x + 1, z + 1), corner(x + 1, z)}, aAround,
                                       {x + 0.66f, 0, z + 0.33f}));
            field.cells.push_back(cell({corner(x, z), corner(x, z + 1), corner(x + 1, z + 1)}, bAround,
                                       {x + 0.33f, 0, z + 0.66f}));
            for (std::uint16_t v : field.cells[a].vertices) field.vertices[v].cells.push_back(a);
            for (std::uint16_t v : field.cells[b].vertices) field.vertices[v].cells.push_back(b);
        }
    }
    // Has to wait until every cell and its neighbours are in place, since the table covers the
    // whole mesh.
    BuildRouteTable(field);
    SaveWithCut("nav_mesh", "field.mesh", field.FileBytes());

    NavMesh odd;
    odd.vertices = {vertex({-1, 0, -1}, {0}), vertex({1, 0, -1}, {0, 1}), vertex({1, 0, 1}, {0, 1}),
                    vertex({-1, 0, 1}, {0})};
    // The second cell is just the quad's edge from vertex 1 to vertex 2. Both vertices list both
    // cells, yet neither cell names a neighbour, and the mesh has no routes.
    odd.cells = {cell({0, 3, 2, 1}, {}, {0, 0, 0}), cell({1, 2}, {}, {1, 0, 0})};
    Save("nav_mesh", "quad-and-line.mesh", odd.FileBytes());
}

// Mesh builder files: a cut field of squares with a wall and flagged cells, and a cell whose
// corners repeat.
void NavMeshBuilderSeeds()
{
    RecordArray<FileVertex> vertices;
    // Adds a new vertex on every call, even for a position already there, so triangles share
    // positions but not indices. The nine triangles below make 27 vertices.
    const auto corner = [&](Vector3 p) {
        FileVertex v;
        v.position = p;
        vertices.push_back(v);
        return static_cast<std::uint16_t>(vertices.size() - 1);
    };
    std::vector<TriangleGroup> groups(1);
    const auto triangle = [&](Vector3 a, Vector3 b, Vector3 c) {
        FileTriangle t;
        // The calls inside the braces run from left to right, so the corners get rising indices in
        // the order given.
        t.index = {corner(a), corner(b), corner(c)};
        groups[0].triangles.push_back(t);
    };
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 2; ++x) {
            const float fx = 4.0f * float(x), fz = 4.0f * float(z);
            triangle({fx, 0, fz}, {fx, 0, fz + 4}, {fx + 4, 0, fz + 4});
            triangle({fx, 0, fz}, {fx + 4, 0, fz + 4}, {fx + 4, 0, fz});
        }
    }
    // Stands in the plane x = 0 on the field's edge. Its cross product is (16, 0, 0), so it faces
    // across the field, while the floor triangles face up.
    triangle({0, 0, 0}, {0, 4, 0}, {0, 0, 4});
    BuilderParameters parameters = BuilderParameters::EditorDefaults();
    parameters.areaDiscard = parameters.perimeterDiscard = false;
    NavMeshBuilder builder;
    builder.Construct(vertices, groups, parameters);
    NavMesh mesh;
    builder.Export(mesh, nullptr, false, true, 0, 85);
    // Set after the export and before the file is made, so the flag is in the saved builder but
    // had no part in the export. It needs at least one cell to exist.
    builder.Cells().front().forcedDiscard = true;
    SaveWithCut("nav_mesh_builder", "field.mesh", builder.FileBytes());

    ByteStreamWriter w;
    w.WriteUInt32(2);
    w.WriteUInt32(4);
    // The first and third corners are the same point. The second cell below uses (1, 0, 0) and (0,
    // 0, 0) again, in the order in which they first appear here.
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 0}, Vector3{0, 0, 1}}) WriteVector3(w, p);
    w.WriteUInt8(1);
    w.WriteUInt8(2);
    w.WriteUInt32(3);
    for (Vector3 p : {Vector3{1, 0, 0}, Vector3{0, 0, 0}, Vector3{1, 0, 1}}) WriteVector3(w, p);
    w.WriteUInt8(0);
    w.WriteUInt8(1);
    Bytes file(4 + w.Size());
    // The size goes in front, low byte first, and does not count its own four bytes: a size of 300
    // would give 44, 1, 0, 0. It is known only once the contents are written, which is why they
    // are copied in behind it.
    for (int i = 0; i < 4; ++i) file[i] = static_cast<std::uint8_t>(w.Size() >> (8 * i));
    std::copy(w.Data(), w.Data() + w.Size(), file.begin() + 4);
    Save("nav_mesh_builder", "repeated-corner.mesh", file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzzseeds <tests/fuzz/corpus>\n");
        return 2;
    }
    // Must come before the seed functions. Their own order is free, since no two of them write to
    // the same target. Old seeds under other names stay in the folder, because files are only
    // replaced and not removed.
    g_root = argv[1];
    ModelSeeds();
    LevelSeeds();
    ImageSeeds();
    RecordSeeds();
    ProjectileSeeds();
    NavMeshSeeds();
    NavMeshBuilderSeeds();
    return 0;
}
