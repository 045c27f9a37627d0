// A library opened on first use that is missing, or lacks a function, and a module
// that is missing or of another build: each is named to the user once, through the
// program's message seam, every call into it fails as the library's own failures do,
// and the program goes on.
#include "common/Deadlines.h"
#include "platform/Dialogs.h"
#include "platform/LazyLibraries.h"
#include "platform/Modules.h"
#include "platform/TimeStretch.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <cstdlib>

extern "C" {
int wl_test_number(int);
const char *wl_test_text();
void *wl_test_make();
void wl_test_free(void *);
}

#define TEST_FUNCTIONS(X) X(wl_test_number, 1, call) X(wl_test_text, 0, call) X(wl_test_make, 0, call)
WL_LAZY_LIBRARIES(g_absent, "Absent library", TEST_FUNCTIONS, nullptr, "libwl-test-absent.so.1")
// zlib is there, without these functions.
WL_LAZY_LIBRARIES(g_lacking, "Lacking library", TEST_FUNCTIONS, nullptr, "libz.so.1")
#define TEST_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_absent, name, arity, kind)
TEST_FUNCTIONS(TEST_DEFINE)
#define FREE_FUNCTIONS(X) X(wl_test_free, 1, release)
// A library that is there, pointed at a file that is not.
WL_LAZY_LIBRARIES(g_pointed, "Pointed library", FREE_FUNCTIONS, nullptr, "libz.so.1")
#define FREE_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_pointed, name, arity, kind)
FREE_FUNCTIONS(FREE_DEFINE)

namespace {

// The messages the program shows, taken through its seam.
struct Messages {
    QStringList texts;
    Messages()
    {
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &, const QString &text,
                                           QMessageBox::StandardButtons) {
            texts << text;
            return QMessageBox::Ok;
        });
    }
    ~Messages() { platform::setMessageHandler({}); }
    // Waits for the queued messages; the count seen once n have come and the loop ran on.
    qsizetype settle(qsizetype n)
    {
        platform::waitUntil([&] { return texts.size() >= n; }, kHangMs, 5);
        QCoreApplication::processEvents();
        return texts.size();
    }
};

} // namespace

TEST(MissingLibraries, AreNamedOnceAndEveryCallFails)
{
    Messages messages;
    EXPECT_EQ(wl_test_number(7), -1);
    EXPECT_STREQ(wl_test_text(), "");
    EXPECT_EQ(wl_test_make(), nullptr);
    EXPECT_EQ(wl_test_number(8), -1);   // asked again: no second message
    ASSERT_EQ(messages.settle(1), 1);
    EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("Absent library cannot be used:")));
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("libwl-test-absent.so.1")));

    // A function missing from a library that opens.
    EXPECT_FALSE(platform::lazy::openLibraries(g_lacking));
    EXPECT_EQ(g_lacking.fault, "wl_test_number is missing from its library");
    ASSERT_EQ(messages.settle(2), 2);
    EXPECT_TRUE(messages.texts[1].startsWith(QStringLiteral("Lacking library cannot be used:")));
}

TEST(MissingLibraries, TheFileOfALibraryCanBePointedElsewhere)
{
    Messages messages;
    ::setenv("WAVELORN_LIBRARY_FILES", "libwl-other.so=/x,libz.so.1=/nowhere/libz.so.1", 1);
    wl_test_free(nullptr);   // releasing before anything was made opens nothing
    EXPECT_TRUE(g_pointed.fault.empty());
    EXPECT_FALSE(platform::lazy::openLibraries(g_pointed));
    ::unsetenv("WAVELORN_LIBRARY_FILES");
    EXPECT_NE(g_pointed.fault.find("/nowhere/libz.so.1"), std::string::npos) << g_pointed.fault;
    wl_test_free(nullptr);
    EXPECT_EQ(messages.settle(1), 1);
}

TEST(MissingModules, AMissingOneOrOneOfAnotherBuildIsRefusedByName)
{
    Messages messages;
    const QString module = QStringLiteral("libwl_timestretch.so");
    const QString built = QStringLiteral(WL_TIMESTRETCH_MODULE);
    QString fault;
    ASSERT_NE(platform::moduleSymbol(module, platform::NewTimeStretcherSymbol, built, &fault), nullptr) << qPrintable(fault);

    struct Case {
        const char *pointedAt;
        const char *says;
    } cases[] = {
        {"/nowhere/libwl_timestretch.so", "libwl_timestretch.so not found"},
        {WL_FOREIGN_MODULE, "comes from another build of the program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pointedAt);
        ::setenv("WAVELORN_LIBRARY_FILES", (std::string("libwl_timestretch.so=") + c.pointedAt).c_str(), 1);
        fault.clear();
        EXPECT_EQ(platform::moduleSymbol(module, platform::NewTimeStretcherSymbol, built, &fault), nullptr);
        EXPECT_TRUE(fault.contains(QLatin1String(c.says))) << qPrintable(fault);
        // The feature's own look-up names it to the user.
        const platform::ModuleEntry entry("Speed and pitch changes", module, platform::NewTimeStretcherSymbol, built);
        EXPECT_EQ(entry.as<platform::NewTimeStretcher>(), nullptr);
        ::unsetenv("WAVELORN_LIBRARY_FILES");
    }
    ASSERT_EQ(messages.settle(2), 2);
    for (const QString &text : messages.texts)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Speed and pitch changes cannot be used:"))) << qPrintable(text);
    EXPECT_TRUE(messages.texts[1].contains(QLatin1String("another build")));
}
