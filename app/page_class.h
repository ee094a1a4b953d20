#pragma once

// The run-time class of a section page: its name, its base class, and how to make one. The tree
// creates one page per class and finds pages by class or a class derived from it. Section pages
// register their classes by name, so the window can name classes whose pages are built elsewhere.

#include <string>

class QWidget;

struct CPageClass {
  const char* m_lpszClassName;
  const CPageClass* m_pBaseClass;
  // Null: the class cannot be created (its sections show no page).
  QWidget* (*m_pfnCreateObject)();

  QWidget* CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CPageClass* base) const;
};

// The class registered under that name; a class that nobody registered yet is made here, with no
// way to create it, so that tree rows can name it before its page exists.
const CPageClass* gPageClass(const std::string& name);
// Makes the class known under its name; a later registration of the same name replaces the
// creation function.
void gRegisterPageClass(const CPageClass* pageClass);
