#pragma once

#include "ai/NavMesh.h"
#include "world/BinaryLevelFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace navtest {

// Level geometry in the shape the level file hands it over.
struct Level {
    RecordArray<FileVertex> vertices;
    std::vector<TriangleGroup> groups{1};

    std::map<std::tuple<float, float, float>, std::uint16_t> known;

    // Equal positions share a level vertex, as in a level file.
    std::uint16_t Corner(Vector3 p)
    {
        const auto found = known.find({p.x, p.y, p.z});
        if (found != known.end()) return found->second;
        known[{p.x, p.y, p.z}] = static_cast<std::uint16_t>(vertices.size());
        FileVertex v;
        v.position = p;
        vertices.push_back(v);
        return static_cast<std::uint16_t>(vertices.size() - 1);
    }
    void Triangle(Vector3 a, Vector3 b, Vector3 c)
    {
        FileTriangle t;
        t.index = {Corner(a), Corner(b), Corner(c)};
        groups.back().triangles.push_back(t);
    }
};

using Bytes = std::vector<std::uint8_t>;

// A working folder of its own with "data/levels", left again with the object.
class WorkDir {
public:
    WorkDir()
    {
        std::random_device rd;
        m_dir = std::filesystem::temp_directory_path() /
                ("qor-navmesh-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_dir / "data" / "levels");
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    ~WorkDir()
    {
        std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::filesystem::path& Path() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_old;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string CaptureLog(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline NavCell Cell(std::vector<std::uint16_t> corners, std::vector<std::uint16_t> neighbours, Vector3 centre)
{
    NavCell cell;
    cell.vertices = std::move(corners);
    cell.neighbours = std::move(neighbours);
    cell.normal = {0, 1, 0};
    cell.centre = centre;
    return cell;
}

inline NavVertex Vertex(Vector3 position, std::vector<std::uint16_t> cells)
{
    NavVertex vertex;
    vertex.position = position;
    vertex.cells = std::move(cells);
    return vertex;
}

// Cells with the given centres and neighbour lists and no corners (what routing reads).
inline NavMesh Graph(const std::vector<Vector3>& centres, const std::vector<std::vector<std::uint16_t>>& links)
{
    NavMesh mesh;
    for (std::size_t i = 0; i < centres.size(); ++i) mesh.cells.push_back(Cell({}, links[i], centres[i]));
    return mesh;
}

// A strip of count triangles along x, each the neighbour of the one before.
inline NavMesh Strip(std::uint32_t count)
{
    std::vector<Vector3> centres;
    std::vector<std::vector<std::uint16_t>> links(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        centres.push_back({0.5f * float(i), 0.0f, (i % 2) ? 0.66f : 0.33f});
        if (i > 0) links[i].push_back(static_cast<std::uint16_t>(i - 1));
        if (i + 1 < count) links[i].push_back(static_cast<std::uint16_t>(i + 1));
    }
    return Graph(centres, links);
}

// A side x side field of squares, each cut in two triangles: (2 x side x side) cells, each
// triangle the neighbour of its twin and of the triangles across its two outer edges.
inline NavMesh Grid(std::uint32_t side)
{
    const auto index = [side](std::uint32_t x, std::uint32_t z, std::uint32_t half) {
        return static_cast<std::uint16_t>((z * side + x) * 2 + half);
    };
    std::vector<Vector3> centres(std::size_t{side} * side * 2);
    std::vector<std::vector<std::uint16_t>> links(centres.size());
    for (std::uint32_t z = 0; z < side; ++z) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // Half 0 holds the square's bottom and right edges, half 1 its top and left ones.
            const std::uint16_t a = index(x, z, 0);
            const std::uint16_t b = index(x, z, 1);
            centres[a] = {float(x) + 0.66f, 0.0f, float(z) + 0.33f};
            centres[b] = {float(x) + 0.33f, 0.0f, float(z) + 0.66f};
            links[a].push_back(b);
            links[b].push_back(a);
            if (z > 0) links[a].push_back(index(x, z - 1, 1));
            if (x + 1 < side) links[a].push_back(index(x + 1, z, 1));
            if (z + 1 < side) links[b].push_back(index(x, z + 1, 0));
            if (x > 0) links[b].push_back(index(x - 1, z, 0));
        }
    }
    return Graph(centres, links);
}

}  // namespace navtest
