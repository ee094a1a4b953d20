/*
 * Keeps a process-wide table from class name to page class, so a class can be asked for before it
 * is registered. gPageClass answers an unknown name with a placeholder, and gRegisterPageClass
 * later fills in that same object, so pointers handed out earlier stay valid.
 */
#include "app/page_class.h"

#include <map>
#include <memory>
#include <string>

namespace {

struct Registry {
  std::map<std::string, const CPageClass*> byName;
  // Stand-ins for names not registered yet.
  std::map<std::string, std::unique_ptr<CPageClass>> placeholders;
  std::map<std::string, std::unique_ptr<std::string>> names;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// Names are compared as well as pointers, because a placeholder and the registered object of one
// class are two different objects. base must not be null.
bool CPageClass::IsDerivedFrom(const CPageClass* base) const {
  for (const CPageClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base || std::string(c->m_lpszClassName) == base->m_lpszClassName) return true;
  return false;
}

const CPageClass* gPageClass(const std::string& name) {
  Registry& r = registry();
  auto it = r.byName.find(name);
  if (it != r.byName.end()) return it->second;
  // The placeholder's name points into this heap string, which keeps its address while the
  // registry lives.
  auto& held = r.names[name];
  held = std::make_unique<std::string>(name);
  auto placeholder = std::make_unique<CPageClass>(CPageClass{held->c_str(), nullptr, nullptr});
  const CPageClass* c = placeholder.get();
  r.placeholders[name] = std::move(placeholder);
  r.byName[name] = c;
  return c;
}

void gRegisterPageClass(const CPageClass* pageClass) {
  Registry& r = registry();
  const std::string name = pageClass->m_lpszClassName;
  auto ph = r.placeholders.find(name);
  if (ph != r.placeholders.end()) {
    // Rows that named the class before it was registered keep their pointer and can now create.
    ph->second->m_pBaseClass = pageClass->m_pBaseClass;
    ph->second->m_pfnCreateObject = pageClass->m_pfnCreateObject;
    return;
  }
  // The caller's object is stored, not a copy, so it must outlive its use through the registry.
  r.byName[name] = pageClass;
}
