// Stands in for polkit's pkexec where no authentication agent can answer (tests, the demo):
// accepts exactly
//   pkexec --disable-internal-agent /absolute/path/of/the/tool ARGUMENTS...
// and refuses every other option, a program that is not an absolute path, and a program that
// is not an executable regular file. Installed beside the simulator (scripts/install-sim), it
// runs only that tool, as the polkit action of the product names only the product's tool.
// It then runs the program itself (no shell) with the arguments untouched, marking the run as
// elevated for the simulator (TESTVALE_SIM_ADMIN=1) and setting PKEXEC_UID as pkexec does.
// PKEXEC_STANDIN_LOG names a file that gets one line per call, written before anything is
// checked: the program and its arguments, each in single quotes.
// PKEXEC_STANDIN_DISMISS=1 acts as if the user dismissed the prompt (exit 126);
// PKEXEC_STANDIN_REFUSE=1 as if polkit refused the authorisation (exit 127).
// The panel runs it by an absolute path; it needs nothing from PATH.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string quoted(const char *word)
{
    std::string out = "'";
    for (const char *c = word; *c; ++c) {
        if (*c == '\'')
            out += "'\\''";
        else
            out += *c;
    }
    return out + "'";
}

bool is(const char *name, const char *value)
{
    const char *v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// The tool installed beside this stand-in, when there is one: the only program it then runs.
std::string installedTool(const char *self)
{
    char real[PATH_MAX];
    if (!realpath("/proc/self/exe", real) && !realpath(self, real))
        return {};
    std::string dir = real;
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string tool = dir.substr(0, slash) + "/orvan-testvale";
    struct stat st {};
    return ::stat(tool.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? tool : std::string();
}

int fail(int code, const char *message, const char *detail = "")
{
    std::fprintf(stderr, "pkexec stand-in: %s%s\n", message, detail);
    return code;
}
} // namespace

int main(int argc, char **argv)
{
    if (const char *log = std::getenv("PKEXEC_STANDIN_LOG")) {
        std::string line;
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], "--", 2) == 0 && line.empty())
                continue; // the options are not part of the command
            line += (line.empty() ? "" : " ") + quoted(argv[i]);
        }
        if (FILE *f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }

    // Options come before the program, as pkexec reads them; the panel passes exactly one.
    int i = 1;
    bool noInternalAgent = false;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--disable-internal-agent") == 0)
            noInternalAgent = true;
        else
            return fail(127, "unknown option ", argv[i]);
    }
    if (!noInternalAgent)
        return fail(127, "expected --disable-internal-agent (without it pkexec may ask on a terminal)");
    if (i >= argc)
        return fail(127, "no program given");
    const char *program = argv[i];
    if (program[0] != '/')
        return fail(127, "the program must be an absolute path, not ", program);
    struct stat st {};
    if (::stat(program, &st) != 0 || !S_ISREG(st.st_mode) || ::access(program, X_OK) != 0)
        return fail(127, "cannot run program ", program);
    const std::string tool = installedTool(argv[0]);
    if (!tool.empty() && tool != program)
        return fail(127, "only the tool installed beside the stand-in runs, not ", program);

    if (is("PKEXEC_STANDIN_DISMISS", "1"))
        return fail(126, "Error executing command as another user: Request dismissed");
    if (is("PKEXEC_STANDIN_REFUSE", "1"))
        return fail(127, "Error executing command as another user: Not authorized");

    setenv("TESTVALE_SIM_ADMIN", "1", 1);
    setenv("PKEXEC_UID", std::to_string(getuid()).c_str(), 1);
    execv(program, argv + i);
    std::perror("pkexec stand-in: exec");
    return 127;
}
