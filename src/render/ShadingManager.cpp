/*
 * Reads a list file whose lines give an effect name and a source file, compiles each into the
 * shared pool and keeps it by name. Load fills the map, Find looks effects up in it, and Release
 * empties it. The map owns the effects.
 */
#include "render/ShadingManager.h"

#include <fstream>
#include <sstream>

#include "app/Log.h"
#include "platform/Files.h"
#include "render/EffectHandle.h"
#include "render/GraphicsDevice.h"

namespace {

// The part of a line beyond 510 characters is dropped, not read as another line.
constexpr size_t kMaxLine = 510;

std::string WithoutTrailingNewlines(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

ShadingManager::ShadingManager() : m_pool(std::make_unique<platform::gfx::EffectPool>()) {}

ShadingManager::~ShadingManager()
{
    // Members are destroyed in reverse order, the pool before the entries, so the effects are
    // freed here while their pool still exists.
    Release();
}

bool ShadingManager::Load(std::string_view path)
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    return Load(path, gd ? gd->GetDevice() : nullptr);
}

bool ShadingManager::Load(std::string_view path, platform::gfx::Device* device)
{
    if (path.empty()) return false;
    std::ifstream in;
    if (!platform::OpenInput(in, path)) {
        qlog::Line("ShadingManager::Load - Unable to load the file " + std::string(path) + ";");
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        std::istringstream words(line);
        std::string name, file;
        // A line needs two words, and further words are ignored. The extraction is tested first,
        // so line[0] is read only on a line that has text. A ';' marks a comment only in the first
        // column.
        if (!(words >> name >> file) || line[0] == ';') continue;
        // Without a device the list is still read to its end and the result is true, with nothing
        // added.
        if (!device) continue;

        std::string errors;
        auto effect = platform::gfx::Effect::FromFile(*device, file, m_pool.get(), errors);
        if (!effect) {
            if (!errors.empty()) qlog::Line(WithoutTrailingNewlines(errors));
            continue;
        }
        // Passing -1 starts the search at the first technique.
        const int technique = effect->FindNextValidTechnique(-1);
        if (technique < 0) {
            qlog::Write("ERROR: Shader '" + file + "' contains no valid techniques\n");
            for (int i = 0; i < effect->GetTechniqueCount(); ++i)
                if (!effect->GetTechniqueLog(i).empty())
                    qlog::Line(WithoutTrailingNewlines(effect->GetTechniqueName(i) + ": " + effect->GetTechniqueLog(i)));
            // This effect is freed on return, but those stored from earlier lines stay available.
            return false;
        }
        effect->SetTechnique(technique);
        // A later line of the same name replaces (and frees) the earlier effect.
        EffectEntry& entry = m_entries[name];
        entry.name = name;
        entry.effect = std::move(effect);
    }
    return true;
}

bool ShadingManager::Find(EffectHandle& out, std::string_view name) const
{
    auto it = m_entries.find(name);
    if (it == m_entries.end() || !it->second.effect) return false;
    // The handle receives a bare pointer; the entry keeps ownership, so replacing or releasing the
    // entry destroys the effect behind it.
    out.Set(it->second.effect.get());
    return true;
}

void ShadingManager::Release()
{
    m_entries.clear();
}
