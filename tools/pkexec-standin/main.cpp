// Stands in for polkit's pkexec where no authentication agent can answer (tests, the demo):
// accepts exactly
//   pkexec --disable-internal-agent /absolute/path/of/the/tool ARGUMENTS...
// and refuses every other option, a program that is not an absolute path, and a program that
// is not an executable regular file. Installed beside the simulator (scripts/install-sim), it
// runs only that tool, as the polkit action of the product names only the product's tool.
// Then it does what pkexec does once the prompt was answered: it clears the environment,
// keeping only the locale, SHELL (when /etc/shells lists it), TERM and COLORTERM (pkexec drops
// a value with "/", "%" or ".." and fails with 127 then; DISPLAY and XAUTHORITY go too, as the
// product's action does not allow graphical programs), sets PATH, HOME, USER and LOGNAME for
// root and PKEXEC_UID to the caller's user id, moves to root's home folder (to "/" when that
// is closed to a stand-in that is not really root), and replaces itself with the program (same
// process, no shell) with the arguments untouched. PKEXEC_UID is the mark of a run that pkexec
// let through, the simulator's sign of administrator rights.
// PKEXEC_STANDIN_LOG names a file that gets one line per call, written before anything is
// checked: the program and its arguments, each in single quotes.
// PKEXEC_STANDIN_DISMISS=1 acts as if the user dismissed the prompt (exit 126);
// PKEXEC_STANDIN_REFUSE=1 as if polkit refused the authorisation (exit 127);
// PKEXEC_STANDIN_NO_AGENT=1 as in a session where no authentication agent runs (exit 127).
// The panel runs it by an absolute path; it needs nothing from PATH.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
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
// The stand-in is found by the path it was started by (the panel gives its absolute path).
std::string installedTool(const char *self)
{
    char real[PATH_MAX];
    if (!std::strchr(self, '/') || !realpath(self, real))
        return {};
    std::string dir = real;
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string tool = dir.substr(0, slash) + "/orvan-testvale";
    struct stat st {};
    return ::stat(tool.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? tool : std::string();
}

bool listedShell(const char *shell)
{
    std::ifstream shells("/etc/shells");
    std::string line;
    while (std::getline(shells, line)) {
        if (line == shell)
            return true;
    }
    return false;
}

// What pkexec keeps of the caller's environment.
constexpr const char *kept[] = {"SHELL", "LANG", "LINGUAS", "LANGUAGE", "LC_COLLATE", "LC_CTYPE", "LC_MESSAGES",
                                "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ALL", "TERM", "COLORTERM"};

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

    // What is kept is checked before the prompt, as pkexec does.
    std::vector<std::pair<std::string, std::string>> env;
    for (const char *name : kept) {
        const char *value = std::getenv(name);
        if (!value)
            continue;
        const bool suspicious = std::strcmp(name, "SHELL") == 0
            ? !listedShell(value)
            : std::strchr(value, '/') || std::strchr(value, '%') || std::strstr(value, "..");
        if (suspicious)
            return fail(127, "the value of this environment variable is refused: ", name);
        env.emplace_back(name, value);
    }

    if (is("PKEXEC_STANDIN_DISMISS", "1"))
        return fail(126, "Error executing command as another user: Request dismissed");
    if (is("PKEXEC_STANDIN_REFUSE", "1"))
        return fail(127, "Error executing command as another user: Not authorized");
    // What the real one says in a session with no polkit agent: no prompt appears at all.
    if (is("PKEXEC_STANDIN_NO_AGENT", "1"))
        return fail(127, "Error executing command as another user: No authentication agent found.");

    const passwd *root = ::getpwuid(0);
    const std::string rootHome = root && root->pw_dir ? root->pw_dir : "/root";
    env.emplace_back("PATH", "/usr/sbin:/usr/bin:/sbin:/bin:" + rootHome + "/bin");
    env.emplace_back("LOGNAME", root && root->pw_name ? root->pw_name : "root");
    env.emplace_back("USER", root && root->pw_name ? root->pw_name : "root");
    env.emplace_back("HOME", rootHome);
    env.emplace_back("PKEXEC_UID", std::to_string(::getuid()));
    if (::chdir(rootHome.c_str()) != 0 && ::chdir("/") != 0)
        return fail(127, "cannot change to the home folder ", rootHome.c_str());

    // The program starts with that environment alone.
    std::vector<std::string> entries;
    for (const auto &[name, value] : env)
        entries.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (std::string &e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program, argv + i, envp.data());
    std::perror("pkexec stand-in: exec");
    return 127;
}
