#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/Singleton.h"
#include "render/ShadowManager.h"

class Model;

// Every loaded model, once per name, counted: all the crates of a level share one. The manager
// owns the models and the shadow manager. Handles (ModelHandle) only observe a model, so one that
// outlives the model (after ReleaseAll) finds it gone and does nothing. The models survive a
// device recreation: their buffers are freed before the new device is made and rebuilt after.
class ModelManager : public Singleton<ModelManager> {
public:
    // The path "data\Models\" + name + ".mdl" has room for 255 characters.
    static constexpr std::size_t kMaxNameLength = 239;

    ModelManager();
    ~ModelManager();

    // The cached model of that name with one more reference, or the model loaded from its file
    // with one reference; null (nothing cached, nothing logged) when the file is missing or
    // malformed, the name is too long or would leave the models folder.
    Model* Load(std::string_view name);
    // One reference fewer; at zero the model is destroyed and its entry goes. A model that is not
    // cached is left alone.
    void Release(const Model* model);
    // Writes the list of cached models to the log, then destroys every model whatever its count.
    void ReleaseAll();

    // Before the device is made again: writes the list of cached models, frees their device
    // buffers (the models and their handles stay) and releases the shadow manager.
    void OnDeviceLost();
    // At start-up and after the device is made again: the shadow manager with room for 20000
    // volume vertices (its result is the result), then the buffers of every cached model.
    bool Init();

    ShadowManager& GetShadowManager() { return m_shadows; }
    std::size_t Count() const { return m_cache.size(); }
    Model* Find(std::string_view name) const;

    static std::string PathOf(std::string_view name);

private:
    void WriteDump() const;

    std::map<std::string, std::shared_ptr<Model>, std::less<>> m_cache;
    ShadowManager m_shadows;
};
