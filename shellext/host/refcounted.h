// Data-less base of every class factory and of the COM objects that count themselves in ObjectCount.
#pragma once

#include "core/stdafx.h"

// Constructing one adds 1 to ObjectCount and destroying one subtracts 1, each followed by
// Logger::RefreshEnabled, so the "ShellExtLog" switch is read again whenever an object comes or goes.
// It holds no reference count: every COM class keeps its own.
class RefCountedObject {
 public:
  RefCountedObject() noexcept;
  RefCountedObject(const RefCountedObject&) noexcept;
  RefCountedObject& operator=(const RefCountedObject&) noexcept { return *this; }
  ~RefCountedObject();
};

// The two steps of RefCountedObject, for objects that count themselves without deriving from it (the
// overlay identifiers, the command-sender thread). Neither throws: a failed refresh of the logging switch
// must not fail the object.
void CountObjectCreated() noexcept;
void CountObjectDestroyed() noexcept;
