/*
 * Caches models by name and counts their users. Load adds a reference to a cached model or reads
 * the file; Release takes one away and drops the entry at zero. The map's shared pointers keep the
 * models alive between those calls. Around a device recreation OnDeviceLost has to run before
 * Init, which rebuilds the buffers of the models that stayed cached.
 */
#include "render/ModelManager.h"

#include <string>

#include "app/Log.h"
#include "render/FileRecords.h"
#include "render/Model.h"

namespace {

constexpr const char* kStars = "******************************************\n";

}  // namespace

ModelManager::ModelManager() = default;

ModelManager::~ModelManager()
{
    m_cache.clear();
    m_shadows.Release();
}

// The fixed parts take 12 and 4 characters, so a name of 239 makes a path of 255.
std::string ModelManager::PathOf(std::string_view name)
{
    return "data\\Models\\" + std::string(name) + ".mdl";
}

Model* ModelManager::Load(std::string_view name)
{
    auto it = m_cache.find(name);
    if (it != m_cache.end()) {
        it->second->AddReference();
        return it->second.get();
    }
    // Names arrive from data files and the network: they stay inside the models folder.
    if (name.size() > kMaxNameLength || !IsSafeTextureName(name)) return nullptr;
    auto model = std::make_shared<Model>();
    if (!model->Load(PathOf(name))) return nullptr;
    Model* raw = model.get();
    // Cached only after its file has loaded, so a failed name is tried afresh on the next call.
    m_cache.emplace(std::string(name), std::move(model));
    return raw;
}

void ModelManager::Release(const Model* model)
{
    if (!model) return;
    // Looked up first: a model that is not ours (or no longer) keeps its count.
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->second.get() != model) continue;
        // Erasing invalidates the iterator, so the loop must not go on after it.
        if (it->second->DropReference() <= 0) m_cache.erase(it);
        return;
    }
}

void ModelManager::WriteDump() const
{
    qlog::Write(kStars);
    qlog::Write("*ModelManager - " + std::to_string(m_cache.size()) + " models in memory:\n");
    for (const auto& [name, model] : m_cache) {
        qlog::Write("*    " + name + "\n");
        qlog::Flush();
    }
    qlog::Write(kStars);
}

void ModelManager::ReleaseAll()
{
    WriteDump();
    m_cache.clear();
}

void ModelManager::OnDeviceLost()
{
    WriteDump();
    for (auto& [name, model] : m_cache) model->ReleaseBuffers();
    m_shadows.Release();
}

bool ModelManager::Init()
{
    const bool ok = m_shadows.Init(ShadowManager::kDefaultCapacity);
    for (auto& [name, model] : m_cache) {
        // A model that fails here is logged and stays cached; the loop goes on and the result is
        // unaffected.
        if (!model->RestoreBuffers())
            qlog::Line("<ModelManager::Init> could not rebuild the buffers of the model " + name);
    }
    return ok;
}

Model* ModelManager::Find(std::string_view name) const
{
    auto it = m_cache.find(name);
    return it == m_cache.end() ? nullptr : it->second.get();
}
