#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "ui/Handlers.h"

namespace gui {

// One named handler of a form, which knows the type it was registered with, so that a widget
// property binds only a handler of the type its event needs.
class HandlerHolder {
public:
    virtual ~HandlerHolder() = default;
    virtual const std::type_info& Type() const = 0;
};

template <typename Handler>
class TypedHandlerHolder final : public HandlerHolder {
public:
    explicit TypedHandlerHolder(Handler handler) : m_handler(std::move(handler)) {}
    const std::type_info& Type() const override { return typeid(Handler); }
    const Handler& Get() const { return m_handler; }

private:
    Handler m_handler;
};

// Handler name (case-sensitive) to its holder; the form owns the holders.
using HandlerMap = std::map<std::string, std::unique_ptr<HandlerHolder>>;

}  // namespace gui
