// Stands in for macOS's osascript where there is none: accepts exactly
//   osascript -e 'do shell script "<text>" with administrator privileges'
// undoes the AppleScript string escapes (\\ and \") and runs the text with /bin/sh -c, so a
// real POSIX shell proves the quoting. It answers as osascript does:
// - the command succeeded: its standard output is the script's result, with one trailing line
//   ending removed and the others turned into carriage returns ("do shell script" alters line
//   endings so by default), printed with a line feed after it; exit 0. Its standard error is
//   not shown.
// - the command failed with status N: "do shell script" raises error N with the command's
//   standard error as the message ("The command exited with a non-zero status." when it
//   wrote none), and osascript prints "0:L: execution error: MESSAGE (N)" on its standard
//   error (L: where the failing statement ends) and exits 1.
// - OSASCRIPT_STANDIN_CANCEL=1 acts as if the user cancelled the password prompt: nothing
//   runs, "0:L: execution error: User canceled. (-128)", exit 1.
// The run counts as elevated for the simulator (TESTVALE_SIM_ADMIN=1).
// OSASCRIPT_STANDIN_LOG names a file that gets one line per call.
// The panel runs it by an absolute path (the tests from the build tree, the demo from where
// scripts/install-sim puts it); it needs nothing from PATH, since /bin/sh is named in full.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/wait.h>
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

// Characters, not bytes: osascript counts the script's text.
size_t characters(const std::string &utf8)
{
    size_t n = 0;
    for (const unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

void chopLineEnding(std::string &s)
{
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
}

int executionError(const std::string &script, const std::string &message, long number)
{
    std::fprintf(stderr, "0:%zu: execution error: %s (%ld)\n", characters(script), message.c_str(), number);
    return 1;
}

// Runs `text` with /bin/sh -c and gathers both of its streams; gives its status as a shell
// reports it (128 + N for signal N), or -1 when it could not be run.
int runShell(const std::string &text, std::string &out, std::string &err)
{
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        ::execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char *>(nullptr));
        std::perror("osascript stand-in: exec /bin/sh");
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *into[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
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
    if (const char *cancel = std::getenv("OSASCRIPT_STANDIN_CANCEL"); cancel && std::strcmp(cancel, "1") == 0)
        return executionError(script, "User canceled.", -128);

    setenv("TESTVALE_SIM_ADMIN", "1", 1);
    std::string out, err;
    const int status = runShell(text, out, err);
    if (status < 0)
        return executionError(script, "The command could not be run.", -1);
    if (status != 0) {
        chopLineEnding(err);
        return executionError(script, err.empty() ? "The command exited with a non-zero status." : err, status);
    }
    chopLineEnding(out);
    for (char &c : out) {
        if (c == '\n')
            c = '\r';
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
