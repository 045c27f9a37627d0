// The library's small helpers: bit and text functions, the loader, the file layer,
// addresses and PCM format records.
#include "discavel/DiscavelError.h"
#include "discavel/cdaccess/modCDAccess.h"
#include "discavel/cdaccess/modMultimediaAPI.h"
#include "discavel/clsDLL.h"
#include "discavel/modFileAccess.h"
#include "discavel/modFunctions.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>
#include <climits>

using namespace discavel;

// Feeds fixed inputs with known answers to the library's free functions and small classes, so that
// their edge cases stay pinned. Table-driven tests stream the input into the message, so a failure
// names its row. The stateful helpers are taken through a whole life: a block is allocated and
// freed, a library loaded, called and unloaded, a file opened, used and closed. After each of
// these ends the test also checks what state is left behind.
TEST(Functions, Shifts)
{
    struct Case { qint32 value, count, left, right; };
    // Right shifts fill with zeros, not with the sign: -1 >> 4 is 0xFFFFFFFF >> 4 = 0x0FFFFFFF =
    // 268435455. C++ leaves counts of 32 and negative counts undefined; here 32 yields 0 and -3
    // returns the value unchanged.
    const Case cases[] = {
        {1, 31, INT_MIN, 0},
        {-1, 4, -16, 268435455},
        {5, 32, 0, 0},
        {5, 0, 5, 5},
        {-16, 4, -256, 268435455},
        {5, -3, 5, 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShiftLeft(c.value, c.count), c.left) << c.value << " << " << c.count;
        EXPECT_EQ(ShiftRight(c.value, c.count), c.right) << c.value << " >> " << c.count;
    }
    EXPECT_EQ(LoWord(-1), 65535);
    EXPECT_EQ(HiByte(0x1234), 0x12);
    EXPECT_EQ(LoByte(0x1234), 0x34);
    EXPECT_EQ(HiNibble(0xAB), 0xA);
    EXPECT_EQ(LoNibble(0xAB), 0xB);
}

TEST(Functions, HexAndLargeIntegers)
{
    struct Case { double value; const char *hex; };
    // Digits come in whole bytes, so 256 is 0100 and 2^32 takes ten digits. Negative and
    // fractional values give an empty text instead of a rounded one.
    const Case cases[] = {{0, "00"}, {255, "FF"}, {4096, "1000"}, {256, "0100"},
                          {4294967296.0, "0100000000"}, {-1, ""}, {1.5, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(DoubleToHex(c.value), QString(c.hex)) << c.value;

    const LargeInteger big = DoubleToLargeInteger(4294967296.0);
    EXPECT_EQ(big.LowPart, 0);
    EXPECT_EQ(big.HighPart, 1);
    const LargeInteger offset = DoubleToLargeInteger(1000.0 * 2048);
    EXPECT_EQ(offset.LowPart, 2048000);
    EXPECT_EQ(offset.HighPart, 0);

    EXPECT_EQ(PadZeros("1F", 4), "001F");
    // Text longer than the width throws; it is neither cut nor passed through.
    EXPECT_THROW(PadZeros("12345", 4), DiscavelError);
}

TEST(Functions, Texts)
{
    EXPECT_EQ(CountBackslashes("D:\\Track01.cda"), 1);
    EXPECT_EQ(CountBackslashes("D:\\x\\Track01.cda"), 2);
    EXPECT_EQ(CountBackslashes(""), -1);
    EXPECT_EQ(CutAtNull(QString("ab") + QChar(0) + "cd"), "ab");
    EXPECT_EQ(CutAtNull("abc"), "abc");
    EXPECT_EQ(GetOSVersion().dwPlatformId, VER_PLATFORM_WIN32_NT);
}

TEST(Functions, GlobalBlockIsZeroedAndFreed)
{
    GlobalBlock b = AllocGlobalBlock(64);
    ASSERT_NE(b.Address, nullptr);
    EXPECT_EQ(b.Size, 64);
    const auto *bytes = static_cast<const quint8 *>(b.Address);
    EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](quint8 v) { return v == 0; }));
    // Freeing also clears the caller's record, so no stale address or size stays behind in it.
    FreeGlobalBlock(b);
    EXPECT_EQ(b.Address, nullptr);
    EXPECT_EQ(b.Size, 0);
}

TEST(Loader, CallsAnExportOfASystemLibrary)
{
    clsDLL dll;
    ASSERT_TRUE(dll.LoadDLL("libm.so.6"));
    EXPECT_FALSE(dll.IsCDECL()); // every load starts from the default
    // Despite its name, cube is the two-argument pow. The signature must be spelled out correctly
    // here, because a C export carries no types to check it against.
    auto cube = dll.CallFunc<double(double, double)>("pow");
    EXPECT_DOUBLE_EQ(cube(2.0, 3.0), 8.0);
    try {
        dll.CallFunc<void()>("no_such_export");
        FAIL() << "a missing export must throw";
    } catch (const DiscavelError &e) {
        EXPECT_EQ(e.Number(), 1);
        EXPECT_EQ(e.Description(), "Export missing!");
    }
    dll.UnloadDLL();
    EXPECT_THROW(dll.CallFunc<double(double, double)>("pow"), DiscavelError);
}

TEST(Loader, RefusesPathsAndMissingLibraries)
{
    clsDLL dll;
    // Separators of either kind and the empty name are refused. The last name is a plain one that
    // the test expects not to be found.
    for (const char *name : {"/lib/x86_64-linux-gnu/libm.so.6", "../libm.so.6", "sub\\lib.dll", "", "lame_enc.dll"}) {
        EXPECT_FALSE(dll.LoadDLL(name)) << name;
        EXPECT_FALSE(dll.IsLoaded()) << name;
    }
    try {
        dll.CallFunc<void()>("anything");
        FAIL();
    } catch (const DiscavelError &e) {
        EXPECT_EQ(e.Number(), 1);
    }
}

TEST(FileAccess, ReadsWritesAndSeeks)
{
    TestDir dir;
    FileHandle closed;
    char buffer[8] = {'x'};
    EXPECT_EQ(FileRead(closed, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(FileWrite(closed, buffer, 8), 0);

    FileHandle fh = FileOpen(dir.file("f.bin"), O_RDWR | O_CREAT);
    ASSERT_GE(fh.Handle, 0);
    EXPECT_EQ(FileWrite(fh, "abcdef", 6), 6);
    EXPECT_EQ(FileSeek(fh, 2, 0), 2);
    // Eight bytes are asked for, but only 6 - 2 = 4 remain after the seek, and the short count is
    // returned. Seek origin 0 is the start and 2 the end, so -1 from the end lands on 5.
    EXPECT_EQ(FileRead(fh, buffer, 8), 4);
    EXPECT_EQ(QByteArray(buffer, 4), "cdef");
    EXPECT_EQ(FileSeek(fh, -1, 2), 5);
    FileClose(fh);
    EXPECT_EQ(fh.Handle, -1);
    EXPECT_TRUE(fh.FileName.isEmpty());

    // A path under a regular file cannot be created, also for root.
    EXPECT_EQ(FileOpen(dir.file("f.bin/inner"), O_RDWR | O_CREAT).Handle, -1);
}

TEST(Addresses, MinuteSecondFrame)
{
    struct Case { int m, s, f; qint32 lba; };
    // The address is (m * 60 + s) * 75 + f - 150, so 3:02:01 gives 13651 - 150 = 13501. With a
    // last argument of 0, minutes from 90 up subtract 450150 instead: 90:00:00 is 405000 - 450150
    // = -45150.
    const Case cases[] = {{0, 2, 0, 0}, {0, 0, 0, -150}, {90, 0, 0, -45150}, {99, 59, 74, -151}, {3, 2, 1, 13501}, {89, 59, 74, 404849}};
    for (const Case &c : cases)
        EXPECT_EQ(MSFToLBA(quint8(c.m), quint8(c.s), quint8(c.f), 0), c.lba) << c.m << ":" << c.s << ":" << c.f;
    EXPECT_EQ(MSFToLBA(90, 0, 0, 1), 404850);
}

TEST(Formats, PcmRecord)
{
    const WAVEFORMATEX cd = CreatePCMWFX(44100, 2, 16);
    EXPECT_EQ(cd.wFormatTag, 1);
    EXPECT_EQ(cd.nBlockAlign, 4);
    EXPECT_EQ(cd.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(cd.cbSize, 0);
    EXPECT_EQ(CreatePCMWFX(22050, 1, 8).nBlockAlign, 1);
    EXPECT_EQ(CreatePCMWFX(8000, 1, 4).nBlockAlign, 0); // half a byte: to the even neighbour
    EXPECT_EQ(CreatePCMWFX(8000, 3, 4).nBlockAlign, 2); // one and a half bytes
}
