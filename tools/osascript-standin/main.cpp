// Stands in for macOS's osascript where there is none: accepts exactly
//   osascript -e 'do shell script "<text>" with administrator privileges'
// undoes the AppleScript string escapes (\\ and \") and runs the text with /bin/sh -c, so a
// real POSIX shell proves the quoting. It marks the run as elevated for the simulator
// (TESTVALE_SIM_ADMIN=1). OSASCRIPT_STANDIN_LOG names a file that gets one line per call;
// OSASCRIPT_STANDIN_CANCEL=1 acts as if the user cancelled the password prompt.
// The panel runs it by an absolute path (the tests from the build tree, the demo from where
// scripts/install-sim puts it); it needs nothing from PATH, since /bin/sh is named in full.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
constexpr const char *prefix = "do shell script \"";
constexpr const char *suffix = "\" with administrator privileges";

bool unescape(const std::string &in, std::string &out)
{
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '"')
            return false; // a bare quote would have ended the literal
        if (c == '\\') {
            if (i + 1 >= in.size())
                return false;
            const char n = in[++i];
            if (n != '\\' && n != '"')
                return false;
            out.push_back(n);
        } else {
            out.push_back(c);
        }
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-e") != 0) {
        std::fprintf(stderr, "osascript stand-in: expected -e SCRIPT\n");
        return 2;
    }
    const std::string script = argv[2];
    const size_t pl = std::strlen(prefix), sl = std::strlen(suffix);
    if (script.size() < pl + sl || script.compare(0, pl, prefix) != 0
        || script.compare(script.size() - sl, sl, suffix) != 0) {
        std::fprintf(stderr, "osascript stand-in: not a do shell script command\n");
        return 2;
    }
    std::string text;
    if (!unescape(script.substr(pl, script.size() - pl - sl), text)) {
        std::fprintf(stderr, "osascript stand-in: bad string literal\n");
        return 2;
    }
    if (const char *log = std::getenv("OSASCRIPT_STANDIN_LOG")) {
        if (FILE *f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", text.c_str());
            std::fclose(f);
        }
    }
    if (const char *cancel = std::getenv("OSASCRIPT_STANDIN_CANCEL"); cancel && std::strcmp(cancel, "1") == 0) {
        std::fprintf(stderr, "execution error: User canceled. (-128)\n");
        return 1;
    }
    setenv("TESTVALE_SIM_ADMIN", "1", 1);
    execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char *>(nullptr));
    std::perror("osascript stand-in: exec /bin/sh");
    return 127;
}
