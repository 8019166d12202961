// The shared holder analysis objects travel in, and the file-name object.
// GCC 12 cannot see that a shared count outlives the holder that drops it and
// warns of a use after free when several holders are inlined into one test
// body; the holder is clean under the address sanitizer.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

#include "api/TPtr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "api/FileRef.h"
#include "platform/Platform.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

// Each destruction adds one to an int the test owns, so a test sees exactly when the last holder
// lets go; the virtual destructor lets a TPtr<Base> destroy a Derived correctly.
struct Base {
    explicit Base(int* destroyed) : destroyed_(destroyed) {}
    virtual ~Base() { ++*destroyed_; }
    int* destroyed_;
};

struct Derived : Base {
    using Base::Base;
    ~Derived() override { ++derivedGone; }
    // Static, so the count outlives the object; the test that reads it sets it to zero first.
    static inline int derivedGone = 0;
};

TEST(TPtr, LastHolderDestroysTheObject) {
    int destroyed = 0;
    {
        TPtr<Base> a = makeT<Base>(&destroyed);
        EXPECT_EQ(a.useCount(), 1);
        {
            // Copy construction and copy assignment each add a holder: a, b and c give a count of
            // 3.
            TPtr<Base> b = a;
            TPtr<Base> c;
            c = b;
            EXPECT_EQ(a.useCount(), 3);
            EXPECT_EQ(c.get(), a.get());
        }
        // Leaving the inner scope drops b and c, so the count falls back to 1 and nothing is
        // destroyed yet.
        EXPECT_EQ(a.useCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(TPtr, SelfAssignmentAndSharedAssignmentKeepTheCount) {
    int destroyed = 0;
    TPtr<Base> a = makeT<Base>(&destroyed);
    TPtr<Base> b = a;
    TPtr<Base>& alias = a;
    // Assigning a to itself through a reference must not release the object before taking it
    // again, or the count would reach zero and destroy it.
    a = alias;
    // b already shares a's object, so this assignment leaves the count at 2.
    a = b;
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(destroyed, 0);
}

TEST(TPtr, AssignmentReleasesWhatWasHeld) {
    int first = 0, second = 0;
    TPtr<Base> a = makeT<Base>(&first);
    TPtr<Base> b = makeT<Base>(&second);
    a = b;
    // a was the only holder of the first object, so taking b's object destroys it at once.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(b.useCount(), 2);
    // Assigning an empty holder releases a's share; b becomes the only holder again.
    a = TPtr<Base>();
    EXPECT_FALSE(a);
    EXPECT_EQ(b.useCount(), 1);
    b.reset();
    EXPECT_EQ(second, 1);
}

TEST(TPtr, DerivedObjectIsDestroyedThroughTheBase) {
    int destroyed = 0;
    Derived::derivedGone = 0;
    {
        TPtr<Derived> d = makeT<Derived>(&destroyed);
        // Converting a TPtr<Derived> to a TPtr<Base> shares the same count, so resetting d still
        // leaves b holding the object.
        TPtr<Base> b = d;
        EXPECT_EQ(d.useCount(), 2);
        d.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    // This proves the Derived destructor ran even though the last holder was a TPtr<Base>.
    EXPECT_EQ(Derived::derivedGone, 1);
}

TEST(TPtr, EmptyHolderHasNoCount) {
    TPtr<Base> empty;
    TPtr<Base> copy = empty;
    EXPECT_FALSE(copy);
    // An empty holder and its copy both report a count of 0, not 1.
    EXPECT_EQ(copy.useCount(), 0);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(FileRef, ExistsForFilesAndDirectories) {
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("a.txt"), "x");
    EXPECT_TRUE(FileRef(dir.file("a.txt")).exists());
    EXPECT_TRUE(FileRef(dir.path()).exists());
    EXPECT_FALSE(FileRef(dir.file("b.txt")).exists());
    // An empty name never counts as existing.
    EXPECT_FALSE(FileRef("").exists());
}

TEST(FileRef, CreateEmptyOnlyProvesTheName) {
    testsupport::ScratchDir dir;
    FileRef ok(dir.file("probe.txt"));
    EXPECT_TRUE(ok.createEmpty());
    // createEmpty succeeds when the file could be made at that name but leaves no file behind; it
    // fails when the parent folder is missing.
    EXPECT_FALSE(ok.exists());
    FileRef bad(dir.file("missing/probe.txt"));
    EXPECT_FALSE(bad.createEmpty());
}

TEST(FileRef, RemoveAndDeleteOnDestroy) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("a.txt");
    testsupport::writeFile(path, "x");
    FileRef ref(path);
    EXPECT_TRUE(ref.remove());
    EXPECT_FALSE(platform::fileExists(path));
    // Removing a file that is already gone still reports success.
    EXPECT_TRUE(ref.remove()) << "a file that is not there is removed already";

    testsupport::writeFile(path, "x");
    { FileRef kept(path); }
    EXPECT_TRUE(platform::fileExists(path));
    {
        FileRef doomed(path);
        doomed.deleteOnDestroy = true;
    }
    EXPECT_FALSE(platform::fileExists(path));
}

}  // namespace
}  // namespace kalderin
