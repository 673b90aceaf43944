// truncate_file through the entry point, on files of a scratch folder.
#include <filesystem>
#include <fstream>
#include <string>

#include "support/gateway_fixture.h"

namespace {

namespace fs = std::filesystem;
using standin::makeChar;
using standin::makeDouble;

class FileCommandsTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // one folder per test: ctest runs them side by side
        folder_ = fs::temp_directory_path() /
                  ("vx_truncate_" + caseNameOf((std::string(test->test_suite_name()) + "_" + test->name()).c_str()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        GatewayTest::TearDown();
    }
    // A file of `bytes` bytes 'a', 'b', ... in the scratch folder.
    fs::path fileOf(const std::string& name, std::size_t bytes) const {
        const fs::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t k = 0; k < bytes; ++k) {
            out.put(static_cast<char>('a' + k % 26));
        }
        return path;
    }
    standin::CallResult truncate(const fs::path& path, double size) {
        return command("truncate_file",
                       payloadOf({{"path", makeChar(path.string())}, {"size_bytes", makeDouble(size)}}).get());
    }
    fs::path folder_;
};

TEST_F(FileCommandsTest, CutsAFileBackToTheBytesAsked) {
    for (const double size : {7.0, 12.0, 0.0}) {
        SCOPED_TRACE(size);
        const fs::path path = fileOf("cut.bin", 12);
        const standin::CallResult result = truncate(path, size);
        ASSERT_FALSE(result.failed) << result.message;
        EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(size));
        std::ifstream in(path, std::ios::binary);
        std::string kept(16, '\0');
        in.read(kept.data(), static_cast<std::streamsize>(kept.size()));
        kept.resize(static_cast<std::size_t>(in.gcount()));
        EXPECT_EQ(kept, std::string("abcdefghijkl").substr(0, static_cast<std::size_t>(size)));
    }
    EXPECT_TRUE(sdkCalls().empty()) << "a file command makes no SDK call";
}

struct RefusedCase {
    const char* what;
    const char* file;  // made in the scratch folder with 12 bytes; "" names the folder itself
    double size;
    const char* identifier;
    const char* message;  // what the message begins with
};

const RefusedCase kRefused[] = {
    {"longer than the file", "a.bin", 13, "vexora:mex:invalidArgument",
     "\"size_bytes\" must not exceed the file's 12 bytes"},
    {"negative", "a.bin", -1, "vexora:mex:invalidArgument", "\"size_bytes\" must be a whole number of bytes."},
    {"a fraction", "a.bin", 3.5, "vexora:mex:invalidArgument", "\"size_bytes\" must be a whole number of bytes."},
    {"a folder", "", 0, "vexora:file:openFailed", "\""},
    {"no such file", "missing", 0, "vexora:file:openFailed", "\""},
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class FileCommandRefusalTest : public FileCommandsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FileCommandRefusalTest, LeavesTheFileAsItWas) {
    const RefusedCase& c = GetParam();
    const fs::path kept = fileOf("a.bin", 12);
    const fs::path path = std::string(c.file).empty() ? folder_ : folder_ / c.file;
    const standin::CallResult result = truncate(path, c.size);
    EXPECT_EQ(result.identifier, c.identifier) << result.message;
    EXPECT_EQ(result.message.rfind(c.message, 0), 0U) << result.message;
    EXPECT_EQ(fs::file_size(kept), 12U);
    EXPECT_FALSE(fs::exists(folder_ / "missing")) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(Table, FileCommandRefusalTest, ::testing::ValuesIn(kRefused), NameFromWhat());

TEST_F(FileCommandsTest, PayloadFieldsAreRequired) {
    EXPECT_FAILS_WITH(command("truncate_file"), "vexora:mex:invalidArgument", "\"path\" must be a non-empty string.");
    const fs::path path = fileOf("b.bin", 3);
    EXPECT_FAILS_WITH(command("truncate_file", payloadOf({{"path", makeChar(path.string())}}).get()),
                      "vexora:mex:invalidArgument", "\"size_bytes\" must be a scalar value.");
    EXPECT_EQ(fs::file_size(path), 3U);
}

}  // namespace
