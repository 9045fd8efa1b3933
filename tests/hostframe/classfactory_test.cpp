/*
 * Follows a COM class from its table row to a live object: ServeClassObject picks a row by CLSID,
 * the row's maker builds a factory, and CreateInstance on that factory builds a small test object.
 * The fixture compares the global ObjectCount and WidgetsLive with their values from the start of
 * the test, so a leaked reference fails the test that caused it. The first-call step is state of
 * the whole process, so its tests run in child processes that answer by exit code. OneTimeStep is
 * also tested directly, with threads and with a step that throws.
 */
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <ocidl.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shellext/host/classfactory.h"
#include "shellext/host/clsid.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/onetimestep.h"
#include "tests/hostframe/testhooks.h"

namespace {

// What the next Widget does when it is made and asked for an interface.
enum class WidgetMode { Normal, ThrowInConstructor, ThrowInQueryInterface };
// A global, because CreateInstance has no parameter to pass it through. The constructor and
// QueryInterface both read it, so it must stay set for the whole CreateInstance call.
WidgetMode NextWidgetMode = WidgetMode::Normal;
// Shared by all instances of the template, so Widgets and Gadgets are counted together. A plain
// int is enough: the threaded tests make factories but no objects.
int WidgetsLive = 0;

// {6E0D9A41-3B7C-4F25-9A18-2C5E7B0D4F93}
constexpr GUID kWidgetClassId = {0x6E0D9A41, 0x3B7C, 0x4F25, {0x9A, 0x18, 0x2C, 0x5E, 0x7B, 0x0D, 0x4F, 0x93}};
// {6E0D9A42-3B7C-4F25-9A18-2C5E7B0D4F93}
constexpr GUID kGadgetClassId = {0x6E0D9A42, 0x3B7C, 0x4F25, {0x9A, 0x18, 0x2C, 0x5E, 0x7B, 0x0D, 0x4F, 0x93}};

// A minimal COM class built the way the libraries' classes are: IPersist (for GetClassID, which tells the
// classes apart), its own reference count, RefCountedObject as a private base.
template <const GUID& ClassId>
class TestObject : public IPersist, private RefCountedObject {
 public:
  TestObject() {
    // Throws before the increment, since the destructor does not run for an object whose
    // constructor failed. The RefCountedObject base is already built and is destroyed during
    // unwinding.
    if (NextWidgetMode == WidgetMode::ThrowInConstructor) throw std::bad_alloc();
    ++WidgetsLive;
  }
  virtual ~TestObject() { --WidgetsLive; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPersist)) return E_NOINTERFACE;
    *ppv = static_cast<IPersist*>(this);
    AddRef();
    // The hardest case for the factory: *ppv is set and a reference is held when the exception
    // leaves, so the caller must both clear the pointer and destroy the object.
    if (NextWidgetMode == WidgetMode::ThrowInQueryInterface) throw std::runtime_error("after AddRef");
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because refCount_ no longer exists once the object has deleted itself.
    ULONG count = --refCount_;
    if (count == 0) delete this;
    return count;
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = ClassId;
    return S_OK;
  }

 private:
  // Starts at 0, not 1: the AddRef in QueryInterface gives the caller the first reference. After a
  // successful CreateInstance one Release therefore goes from 1 to 0 and deletes the object.
  ULONG refCount_ = 0;
};

using Widget = TestObject<kWidgetClassId>;
using Gadget = TestObject<kGadgetClassId>;

// The test library's class rows: two CLSIDs for one class, and a later row for the first CLSID that the
// first equal row shadows.
const ClassRow kRows[] = {
    {ClsidOf(ClsidIndex::ContextMenu), &MakeClassFactory<Widget>},
    {ClsidOf(ClsidIndex::ServiceContextMenu), &MakeClassFactory<Widget>},
    {ClsidOf(ClsidIndex::ContextMenu), &MakeClassFactory<Gadget>},
    {ClsidOf(ClsidIndex::FileIcon), &MakeClassFactory<Gadget>},
};

// A non-null start value for out parameters: finding nullptr afterwards proves that the callee
// cleared it. It must never be dereferenced.
void* const kGarbage = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));

class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NextWidgetMode = WidgetMode::Normal;
    // Tests check differences from this value, so they do not depend on the counter being 0 when
    // they start.
    countBefore = ObjectCount;
    widgetsBefore = WidgetsLive;
  }
  void TearDown() override {
    // Repeated here because a failed ASSERT can leave a test before it has put the mode back.
    NextWidgetMode = WidgetMode::Normal;
    EXPECT_EQ(countBefore, ObjectCount) << "every factory and object made by the test is gone";
    EXPECT_EQ(widgetsBefore, WidgetsLive);
  }
  // The caller owns one reference and must release it. EXPECT is used because ASSERT cannot return
  // from a function with a result; on failure callers get nullptr and have to check for it.
  IClassFactory* NewFactory(ClsidIndex index) {
    void* out = nullptr;
    EXPECT_EQ(S_OK, ServeClassObject(kRows, ClsidOf(index), IID_IClassFactory, &out));
    return static_cast<IClassFactory*>(out);
  }
  // Gives GUID_NULL if the object has no IPersist, which equals neither test class id. The
  // reference taken for the question is dropped again, so the object's count is unchanged.
  static CLSID ClassIdOf(IUnknown* object) {
    IPersist* persist = nullptr;
    CLSID id = GUID_NULL;
    if (SUCCEEDED(object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)))) {
      persist->GetClassID(&id);
      persist->Release();
    }
    return id;
  }

  uint32_t countBefore = 0;
  int widgetsBefore = 0;
};

TEST(Clsid, FormatGivesTheFamilyTextInUpperCase) {
  struct Case {
    // The index becomes the last two hex digits of the first group: 10 gives 0A and 255 gives FF,
    // which covers zero padding, upper case and the full byte.
    unsigned index;
    const wchar_t* text;
  } cases[] = {
      {0, L"{C47E2B00-9D51-0003-0602-3F8A61E07B2D}"},
      {6, L"{C47E2B06-9D51-0003-0602-3F8A61E07B2D}"},
      {10, L"{C47E2B0A-9D51-0003-0602-3F8A61E07B2D}"},
      {255, L"{C47E2BFF-9D51-0003-0602-3F8A61E07B2D}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::wstring(c.text), FormatClsid(static_cast<ClsidIndex>(c.index))) << c.index;
  }
}

TEST(Clsid, TextsAndGuidsNameTheSameMembers) {
  // The order must follow the numeric values of ClsidIndex, because the loop casts the position to
  // that type.
  const std::wstring* texts[kClsidCount] = {&ContextMenuClsid,     &FileIconClsid,      &RWFolderOverlayClsid,
                                            &ROFolderOverlayClsid, &DoneOverlayClsid,   &ServiceContextMenuClsid,
                                            &ServiceFileIconClsid};
  for (int i = 0; i < kClsidCount; ++i) {
    CLSID parsed = GUID_NULL;
    ASSERT_EQ(S_OK, CLSIDFromString(texts[i]->c_str(), &parsed)) << i;
    EXPECT_TRUE(IsEqualGUID(parsed, ClsidOf(static_cast<ClsidIndex>(i)))) << i;
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(38u, texts[i]->size());
  }
}

TEST_F(ClassFactoryTest, ServeClassObjectMatchesRowsOnAllSixteenBytes) {
  GUID oneByteOff = ClsidOf(ClsidIndex::ContextMenu);
  // Changes one bit in the last of the sixteen bytes, so a comparison that stopped any earlier
  // would still match the ContextMenu row.
  oneByteOff.Data4[7] ^= 0x01;
  struct Case {
    const char* name;
    GUID clsid;
    const IID* iid;
    HRESULT hr;
  } cases[] = {
      {"IUnknown", ClsidOf(ClsidIndex::ContextMenu), &IID_IUnknown, S_OK},
      {"IClassFactory", ClsidOf(ClsidIndex::ContextMenu), &IID_IClassFactory, S_OK},
      {"second CLSID of the class", ClsidOf(ClsidIndex::ServiceContextMenu), &IID_IClassFactory, S_OK},
      {"IClassFactory2", ClsidOf(ClsidIndex::ContextMenu), &IID_IClassFactory2, E_NOINTERFACE},
      {"family member without a row", ClsidOf(ClsidIndex::RWFolderOverlay), &IID_IClassFactory,
       CLASS_E_CLASSNOTAVAILABLE},
      {"one Data4 byte off", oneByteOff, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* out = kGarbage;
    ASSERT_EQ(c.hr, ServeClassObject(kRows, c.clsid, *c.iid, &out));
    // Holds for E_NOINTERFACE too: there a row did match, yet no factory may be left behind.
    if (FAILED(c.hr)) {
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(countBefore, ObjectCount);
      continue;
    }
    // The void pointer goes back to the interface type first, as a direct cast to the class would
    // not adjust for a base at another offset. The downcast is valid because the rows that succeed
    // here all serve Widget.
    auto* factory = static_cast<ClassFactory<Widget>*>(static_cast<IClassFactory*>(out));
    EXPECT_EQ(1u, factory->RefCount());
    EXPECT_EQ(countBefore + 1, ObjectCount);
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(countBefore, ObjectCount);
  }
}

TEST_F(ClassFactoryTest, FirstEqualRowWinsAndEachCallMakesANewFactory) {
  IClassFactory* first = NewFactory(ClsidIndex::ContextMenu);
  IClassFactory* second = NewFactory(ClsidIndex::ContextMenu);
  IClassFactory* gadgets = NewFactory(ClsidIndex::FileIcon);
  ASSERT_TRUE(first && second && gadgets);
  EXPECT_NE(first, second);
  // Three calls, three factories, although two of them asked for the same CLSID.
  EXPECT_EQ(countBefore + 3, ObjectCount);

  IUnknown* widget = nullptr;
  IUnknown* gadget = nullptr;
  ASSERT_EQ(S_OK, first->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&widget)));
  ASSERT_EQ(S_OK, gadgets->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&gadget)));
  // ContextMenu has a Widget row and a later Gadget row; the class id shows which one was used.
  EXPECT_TRUE(IsEqualGUID(kWidgetClassId, ClassIdOf(widget)));
  EXPECT_TRUE(IsEqualGUID(kGadgetClassId, ClassIdOf(gadget)));
  // The three factories plus one widget and one gadget.
  EXPECT_EQ(countBefore + 5, ObjectCount);
  widget->Release();
  gadget->Release();
  first->Release();
  second->Release();
  gadgets->Release();
}

TEST_F(ClassFactoryTest, LockServerChangesNothing) {
  for (BOOL lock : {TRUE, FALSE}) {
    IClassFactory* factory = NewFactory(ClsidIndex::ContextMenu);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(S_OK, factory->LockServer(lock));
    // Only the factory itself is counted, whether the lock was taken or given up.
    EXPECT_EQ(countBefore + 1, ObjectCount);
    // The lock holds nothing alive: the last Release destroys the factory.
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(countBefore, ObjectCount);
  }
}

TEST_F(ClassFactoryTest, FactoryAnswersOnlyIUnknownAndIClassFactory) {
  IClassFactory* factory = NewFactory(ClsidIndex::ContextMenu);
  ASSERT_NE(nullptr, factory);
  void* out = kGarbage;
  EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IClassFactory2, &out));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(S_OK, factory->QueryInterface(IID_IUnknown, &out));
  EXPECT_EQ(static_cast<void*>(factory), out);
  // The query added a reference to the same object, so both are given back through the one factory
  // pointer below.
  EXPECT_EQ(2u, static_cast<ClassFactory<Widget>*>(factory)->RefCount());
  EXPECT_EQ(1u, factory->Release());
  EXPECT_EQ(0u, factory->Release());
}

TEST_F(ClassFactoryTest, CreateInstanceKeepsNothingThatFailed) {
  struct Case {
    const char* name;
    bool aggregate;
    const IID* iid;
    WidgetMode mode;
    HRESULT hr;
  } cases[] = {
      {"IPersist", false, &IID_IPersist, WidgetMode::Normal, S_OK},
      {"IUnknown", false, &IID_IUnknown, WidgetMode::Normal, S_OK},
      {"aggregation", true, &IID_IUnknown, WidgetMode::Normal, CLASS_E_NOAGGREGATION},
      {"interface the class lacks", false, &IID_IClassFactory, WidgetMode::Normal, E_NOINTERFACE},
      {"bad_alloc in the constructor", false, &IID_IPersist, WidgetMode::ThrowInConstructor, E_OUTOFMEMORY},
      {"exception in QueryInterface", false, &IID_IPersist, WidgetMode::ThrowInQueryInterface, E_FAIL},
  };
  IClassFactory* factory = NewFactory(ClsidIndex::ContextMenu);
  ASSERT_NE(nullptr, factory);
  // Never called: only its being non-null matters.
  IUnknown* outer = reinterpret_cast<IUnknown*>(kGarbage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set just around the call and reset before the checks, so the next case starts from a known
    // mode.
    NextWidgetMode = c.mode;
    void* out = kGarbage;
    ASSERT_EQ(c.hr, factory->CreateInstance(c.aggregate ? outer : nullptr, *c.iid, &out));
    NextWidgetMode = WidgetMode::Normal;
    if (FAILED(c.hr)) {
      EXPECT_EQ(nullptr, out);
      // For the throwing constructor the object never counted; in the QueryInterface cases it did,
      // and must be gone again.
      EXPECT_EQ(widgetsBefore, WidgetsLive) << "the object was destroyed at once";
      EXPECT_EQ(countBefore + 1, ObjectCount) << "only the factory is left";
      continue;
    }
    EXPECT_EQ(widgetsBefore + 1, WidgetsLive);
    // The factory and the new object.
    EXPECT_EQ(countBefore + 2, ObjectCount);
    // A result of 0 proves that CreateInstance handed over exactly one reference and kept none.
    EXPECT_EQ(0u, static_cast<IUnknown*>(out)->Release());
  }
  factory->Release();
}

TEST_F(ClassFactoryTest, ServeClassObjectEndsExceptionsOfTheFactoryMaker) {
  // Makers that throw before any factory exists, so the exception reaches ServeClassObject itself.
  // It must come out as a status: bad_alloc as E_OUTOFMEMORY, length_error as E_FAIL.
  const ClassRow throwing[] = {
      {ClsidOf(ClsidIndex::DoneOverlay), [](REFIID, void**) -> HRESULT { throw std::bad_alloc(); }},
      {ClsidOf(ClsidIndex::ROFolderOverlay), [](REFIID, void**) -> HRESULT { throw std::length_error("x"); }},
  };
  void* out = kGarbage;
  EXPECT_EQ(E_OUTOFMEMORY, ServeClassObject(throwing, ClsidOf(ClsidIndex::DoneOverlay), IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  out = kGarbage;
  EXPECT_EQ(E_FAIL, ServeClassObject(throwing, ClsidOf(ClsidIndex::ROFolderOverlay), IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
}

TEST_F(ClassFactoryTest, RefCountedObjectCountsCopiesToo) {
  {
    RefCountedObject a;
    // The copy is later destroyed and counted down like any other object, so its construction has
    // to count up; otherwise the total would end one too low.
    RefCountedObject b(a);
    EXPECT_EQ(countBefore + 2, ObjectCount);
    // Assignment makes no new object, so the count stays at two.
    b = a;
    EXPECT_EQ(countBefore + 2, ObjectCount);
  }
  EXPECT_EQ(countBefore, ObjectCount);
  // These two functions move the same counter without an object. They must be called in pairs, or
  // the check in TearDown fails.
  CountObjectCreated();
  EXPECT_EQ(countBefore + 1, ObjectCount);
  CountObjectDestroyed();
}

// Runs in a fresh process, where no call has done the first-call step yet: one for a class that no row
// serves does it too. Exit codes: 3 the step was done before, 4 wrong result, 5 no module path, 6 no logger.
[[noreturn]] void FirstCallForAnUnservedClass() {
  // std::_Exit ends the process without running static destructors, so nothing that happens at
  // shutdown can alter the reported code.
  if (!ModulePath.empty() || LoggerInstance != nullptr) std::_Exit(3);
  void* out = kGarbage;
  if (ServeClassObject(kRows, ClsidOf(ClsidIndex::DoneOverlay), IID_IUnknown, &out) != CLASS_E_CLASSNOTAVAILABLE) {
    std::_Exit(4);
  }
  // In a test executable ModuleInstance is null: the module is the executable itself.
  const std::wstring exe = L"test_hostframe.exe";
  // The length test must come first: with a 10-character path, 10 - 18 would wrap to a huge
  // position and compare would throw std::out_of_range.
  if (ModulePath.size() < exe.size() || ModulePath.compare(ModulePath.size() - exe.size(), exe.size(), exe) != 0) {
    std::_Exit(5);
  }
  std::_Exit(LoggerInstance != nullptr ? 0 : 6);
}

TEST(FirstCall, AnyCallFillsModulePathAndCreatesTheLogger) {
  // This style runs the executable again for the child, so globals filled by earlier tests in this
  // process are not carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any error output; only the exit code decides.
  EXPECT_EXIT(FirstCallForAnUnservedClass(), ::testing::ExitedWithCode(0), "");
}

// Runs in a fresh process: several threads make the process's first calls at the same moment, and each
// checks right after its own call that the first-call step is complete.
[[noreturn]] void RaceFirstCalls() {
  if (!ModulePath.empty() || LoggerInstance != nullptr) std::_Exit(3);
  constexpr int kThreads = 8;
  // A start gate: each thread takes one off and spins until it reads 0, so no thread calls before
  // all eight are running.
  std::atomic<int> waiting{kThreads};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      void* out = nullptr;
      HRESULT hr = ServeClassObject(kRows, ClsidOf(ClsidIndex::ContextMenu), IID_IClassFactory, &out);
      // Read without a lock, which is sound only if ServeClassObject returns after the step has
      // completed, even in threads that did not run it.
      bool complete = !ModulePath.empty() && LoggerInstance != nullptr;
      if (hr != S_OK || !complete) ++failures;
      if (out != nullptr) static_cast<IUnknown*>(out)->Release();
    });
  }
  // All threads must be finished before failures is read, and they use locals of this function by
  // reference.
  for (std::thread& t : threads) t.join();
  std::_Exit(failures.load() == 0 ? 0 : 1);
}

TEST(FirstCall, ConcurrentFirstCallsAllWaitForTheStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RaceFirstCalls(), ::testing::ExitedWithCode(0), "");
}

// Fresh process: a logger whose construction fails is neither kept nor left registered, and the next call
// runs the step again.
[[noreturn]] void FailFirstLoggerThenRetry() {
  // Set before the first call, so that the failure hits the first-call step. It is not reset here,
  // yet the second call is expected to succeed.
  LogFileNameThrowsOnce = true;
  void* out = kGarbage;
  HRESULT first = ServeClassObject(kRows, ClsidOf(ClsidIndex::ContextMenu), IID_IClassFactory, &out);
  // The class has a row, but a failed step still ends the call with its error and a cleared out
  // pointer.
  if (first != E_OUTOFMEMORY || out != nullptr || LoggerInstance != nullptr) std::_Exit(1);
  HRESULT second = ServeClassObject(kRows, ClsidOf(ClsidIndex::ContextMenu), IID_IClassFactory, &out);
  if (second != S_OK || LoggerInstance == nullptr) std::_Exit(2);
  static_cast<IUnknown*>(out)->Release();
  std::_Exit(0);
}

TEST(FirstCall, FailedLoggerConstructionIsTriedAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FailFirstLoggerThenRetry(), ::testing::ExitedWithCode(0), "");
}

TEST(OneTimeStep, CallersWaitUntilTheRunningStepIsComplete) {
  OneTimeStep once;
  std::atomic<int> runs{0};
  int value = 0;  // written by the step only; read by every caller after Run
  std::atomic<int> sawValue{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      once.Run([&] {
        ++runs;
        // Holds the step open long enough for the other threads to arrive while it runs. Since
        // value is set only after the pause, a caller let through early would read 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        value = 42;
      });
      // A plain int read by several threads: Run must order the step's write before the return of
      // each caller, including those that only waited.
      if (value == 42) ++sawValue;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, runs.load());
  EXPECT_EQ(6, sawValue.load());
  EXPECT_TRUE(once.Done());
}

TEST(OneTimeStep, AThrowingStepIsTriedAgain) {
  OneTimeStep once;
  int runs = 0;
  EXPECT_THROW(once.Run([&] {
    ++runs;
    throw std::bad_alloc();
  }),
               std::bad_alloc);
  // A step that threw does not count as done, so the next Run executes its step.
  EXPECT_FALSE(once.Done());
  once.Run([&] { ++runs; });
  once.Run([&] { ++runs; });
  // One run that threw and one that succeeded; the third call is skipped because the step is done
  // by then.
  EXPECT_EQ(2, runs);
  EXPECT_TRUE(once.Done());
}

}  // namespace
