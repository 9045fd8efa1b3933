#include "core/stdafx.h"

#include "shellext/host/refcounted.h"

#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"

void CountObjectCreated() noexcept {
  ++ObjectCount;
  SwallowExceptions([] { Logger::RefreshEnabled(); });
}

void CountObjectDestroyed() noexcept {
  --ObjectCount;
  SwallowExceptions([] { Logger::RefreshEnabled(); });
}

RefCountedObject::RefCountedObject() noexcept { CountObjectCreated(); }

RefCountedObject::RefCountedObject(const RefCountedObject&) noexcept { CountObjectCreated(); }

RefCountedObject::~RefCountedObject() { CountObjectDestroyed(); }
