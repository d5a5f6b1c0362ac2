// The service host an installation sets in its setting file, and the endpoint made of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/service_endpoint.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// The parent keeps only the low eight bits of an exit status, so an exit with -1 reaches it as
// 255, which ExitedWithCode compares against.
constexpr int FATAL_EXIT_CODE = 255;  // exit code -1 as the parent sees it

// 253 characters in labels of at most 63.
const std::string LONGEST_NAME = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                 std::string(63, 'c') + "." + std::string(61, 'd');

// Only the ends are trimmed: the case stays as written (TTS-1.Example.NET), the port is optional,
// and IPv6 addresses pass only inside brackets. The 63-character label and LONGEST_NAME with
// :65535 sit exactly on the limits that the refusing test goes one past.
TEST(ServiceHostSetting, AcceptsAHostWithOrWithoutAPortAndIgnoresSurroundingWhiteSpace) {
  struct Case {
    std::string content;
    std::string host;
  };
  const Case cases[] = {
      {"localhost", "localhost"},
      {"localhost:8443\n", "localhost:8443"},
      {"  tts.example.net:443 \r\n\r\n", "tts.example.net:443"},
      {"\tTTS-1.Example.NET", "TTS-1.Example.NET"},
      {"192.168.0.7:65535", "192.168.0.7:65535"},
      {"[::1]", "[::1]"},
      {"[fe80::1:2]:1", "[fe80::1:2]:1"},
      {"[::ffff:127.0.0.1]:8443", "[::ffff:127.0.0.1]:8443"},
      {std::string(63, 'a') + ".b", std::string(63, 'a') + ".b"},
      {LONGEST_NAME + ":65535", LONGEST_NAME + ":65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const auto parsed = parse_service_host(c.content);
    // ASSERT_TRUE returns from the whole test, so a refused case skips the cases after it; the
    // streamed reason says why it was refused.
    ASSERT_TRUE(std::holds_alternative<Text>(parsed)) << std::get<ServiceHostFault>(parsed).reason;
    EXPECT_EQ(std::get<Text>(parsed), c.host);
  }
}

// Each content has exactly one expected reason, so the cases fix which reason wins. For example,
// LONGEST_NAME + "a:65535" (260 characters) must be reported as 过长, while LONGEST_NAME + "a"
// without a port (254 characters) must be reported as 主机名过长. Empty and all-white-space content
// give the same reason.
TEST(ServiceHostSetting, RefusesAnythingButOneHostAndSaysWhy) {
  struct Case {
    std::string content;
    std::string reason;
  };
  // std::string("local\0host", 10) is built with an explicit length so that the NUL stays inside
  // the content; a plain literal would end at it.
  const Case cases[] = {
      {"", "内容为空"},
      {" \r\n\t ", "内容为空"},
      {"tts.example.net\nother.example.net", "中间含有空白或换行"},
      {"local host", "中间含有空白或换行"},
      {std::string("local\0host", 10), "含有控制字符"},
      {"local\x7fhost", "含有控制字符"},
      {"语音.example.net", "含有 ASCII 以外的字符"},
      {"https://tts.example.net", "只写主机名和端口，不写 https:// 之类的协议"},
      {"tts.example.net/functions", "不能含有路径"},
      {"tts.example.net:8443/", "不能含有路径"},
      {"tts.example.net?a=1", "不能含有查询或片段"},
      {"tts.example.net#top", "不能含有查询或片段"},
      {"user:secret@tts.example.net", "不能含有用户名"},
      {LONGEST_NAME + "a:65535", "过长"},
      {LONGEST_NAME + "a", "主机名过长"},
      {std::string(64, 'a') + ".b", "主机名无效"},
      {"a..b", "主机名无效"},
      {"example.net.", "主机名无效"},
      {"-tts.example.net", "主机名无效"},
      {"tts_1.example.net", "主机名无效"},
      {":8443", "主机名无效"},
      {"localhost:", "端口须是 1 到 65535 之间的十进制数"},
      {"localhost:0", "端口须是 1 到 65535 之间的十进制数"},
      {"localhost:65536", "端口须是 1 到 65535 之间的十进制数"},
      {"localhost:+443", "端口须是 1 到 65535 之间的十进制数"},
      {"localhost:443443", "端口须是 1 到 65535 之间的十进制数"},
      {"localhost:https", "端口须是 1 到 65535 之间的十进制数"},
      {"::1", "IPv6 地址须写在方括号内"},
      {"[::1", "IPv6 地址缺少右方括号"},
      {"[::1]8443", "方括号后只能跟 :端口"},
      {"[::1]:", "端口须是 1 到 65535 之间的十进制数"},
      {"[]", "IPv6 地址无效"},
      {"[localhost]", "IPv6 地址无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const auto parsed = parse_service_host(c.content);
    // Here a parse that succeeds ends the test and prints the host it accepted.
    ASSERT_TRUE(std::holds_alternative<ServiceHostFault>(parsed)) << std::get<Text>(parsed);
    EXPECT_EQ(std::get<ServiceHostFault>(parsed).reason, c.reason);
  }
}

// Each test gets its own folder under the temporary directory, named with the process id, and the
// destructor removes it together with everything written into it.
class ServiceHostFile : public ::testing::Test {
 public:
  ServiceHostFile()
      : folder_(std::filesystem::temp_directory_path() /
                ("tts-service-host-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    // Under the C locale a fatal error's text reaches standard error as the program's own GBK,
    // which the cases match; each child inherits it.
    setenv("LC_ALL", "C", 1);
  }
  ~ServiceHostFile() override { std::filesystem::remove_all(folder_); }

 protected:
  // Every call writes the same file name, replacing what an earlier call wrote. Binary mode keeps
  // \r and \n exactly as given.
  std::string write(const std::string& content) const {
    const std::filesystem::path path = folder_ / "service-host";
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  std::filesystem::path folder_;
};

// Only an existing file replaces the fallback, trimmed the way parse_service_host trims. A missing
// file, a missing folder on the path and an empty path all return the fallback as passed.
TEST_F(ServiceHostFile, SetsTheHostOrLeavesTheFallbackWhereThereIsNoFile) {
  EXPECT_EQ(service_host_from_file(write("tts.example.net:9443\n").c_str(), "localhost:8443"),
            "tts.example.net:9443");
  EXPECT_EQ(service_host_from_file((folder_ / "absent").c_str(), "localhost:8443"),
            "localhost:8443");
  EXPECT_EQ(service_host_from_file((folder_ / "absent" / "service-host").c_str(), "localhost"),
            "localhost");
  EXPECT_EQ(service_host_from_file("", "localhost:8443"), "localhost:8443");
}

// EXPECT_EXIT runs each call in a child process. The message must name the file's path together
// with either the parser's own reason or a size or type fault.
TEST_F(ServiceHostFile, ABadFileEndsTheProgramNamingTheFileAndItsFault) {
  const std::string file = write("https://tts.example.net\n");
  EXPECT_EXIT(
      service_host_from_file(file.c_str(), "localhost"), ExitedWithCode(FATAL_EXIT_CODE),
      HasSubstr("服务主机设置文件 " + file + " 有误：只写主机名和端口，不写 https:// 之类的协议"));

  // 4096 spaces and one letter make 4097 bytes. This must be refused as too long, even though
  // trimming would leave a valid host.
  const std::string long_file = write(std::string(4096, ' ') + "x");
  EXPECT_EXIT(service_host_from_file(long_file.c_str(), "localhost"),
              ExitedWithCode(FATAL_EXIT_CODE),
              HasSubstr("服务主机设置文件 " + long_file + " 过长"));

  // A folder passed as the path must be refused as not being a regular file.
  EXPECT_EXIT(service_host_from_file(folder_.c_str(), "localhost"), ExitedWithCode(FATAL_EXIT_CODE),
              HasSubstr("服务主机设置文件 " + folder_.string() + " 不是普通文件"));
}

// 4000 newlines, 15 host characters and 81 spaces make 4096 bytes, one fewer than the refused
// file. The host lying past the first 4000 bytes is still found, so the limit sits between these
// two sizes.
TEST_F(ServiceHostFile, AFileOfAllowedLengthIsReadWhole) {
  EXPECT_EQ(service_host_from_file(
                write(std::string(4000, '\n') + "tts.example.net" + std::string(81, ' ')).c_str(),
                "localhost"),
            "tts.example.net");
}

// This test build names no setting file: whatever the machine's holds, it posts where it was
// compiled to.
TEST(SynthesisEndpoint, IsHttpsOnTheCompiledInHostAtTheTextPath) {
  // load_service_endpoint runs first, so synth_endpoint reports the host that the load chose.
  load_service_endpoint();
  EXPECT_EQ(synth_endpoint(), "https://127.0.0.1:1/functions/tts/text");
}

}  // namespace
