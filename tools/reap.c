// usage: reap command [argument...]
//
// Runs the command and, once it has ended, ends whatever it left running,
// then exits as the command did. As a child subreaper this process inherits
// every orphan of the command's tree, whatever session or process group it
// moved to, so what is left is exactly this process's descendants: each is
// named in a warning, sent SIGTERM, and SIGKILL if still there after the
// grace. SIGINT, SIGTERM or SIGHUP (also sent when the shell that started us
// dies) end the whole tree the same way, without the warning, and we then die
// of that signal.
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { grace_ms = 3000, poll_ms = 20 };

struct pids
{
    pid_t* at;
    size_t size, capacity;
};

static void add(struct pids* p, pid_t pid)
{
    if (p->size == p->capacity)
    {
        p->capacity = p->capacity ? 2 * p->capacity : 64;
        p->at = realloc(p->at, p->capacity * sizeof *p->at);
        if (!p->at)
            abort();
    }
    p->at[p->size++] = pid;
}

static int contains(const struct pids* p, pid_t pid)
{
    for (size_t i = 0; i < p->size; ++i)
        if (p->at[i] == pid)
            return 1;
    return 0;
}

// Every descendant of this process that is not a zombie.
static void descendants(struct pids* out)
{
    struct pids pid = {0}, parent = {0};
    DIR* proc = opendir("/proc");
    if (!proc)
        abort();

    for (struct dirent* e; (e = readdir(proc));)
    {
        if (!isdigit((unsigned char) e->d_name[0]))
            continue;

        char path[300], stat[512];
        snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = fopen(path, "r");
        if (!f)
            continue; // ended meanwhile
        size_t n = fread(stat, 1, sizeof stat - 1, f);
        fclose(f);
        stat[n] = 0;

        // The name in parentheses may hold anything, parentheses too.
        const char* name_end = strrchr(stat, ')');
        char state;
        int ppid;
        if (name_end && sscanf(name_end + 1, " %c %d", &state, &ppid) == 2 && state != 'Z')
        {
            add(&pid, (pid_t) atoi(e->d_name));
            add(&parent, (pid_t) ppid);
        }
    }
    closedir(proc);

    out->size = 0;
    const pid_t self = getpid();
    for (size_t found = 1; found;)
    {
        found = 0;
        for (size_t i = 0; i < pid.size; ++i)
            if ((parent.at[i] == self || contains(out, parent.at[i])) && !contains(out, pid.at[i]))
            {
                add(out, pid.at[i]);
                found = 1;
            }
    }
    free(pid.at);
    free(parent.at);
}

static pid_t child;
static int child_status, child_ended;

static void reap_zombies(void)
{
    int status;
    for (pid_t p; (p = waitpid(-1, &status, WNOHANG)) > 0;)
        if (p == child)
        {
            child_status = status;
            child_ended = 1;
        }
}

static void warn(char** command, pid_t pid)
{
    char path[64], line[300] = "";
    snprintf(path, sizeof path, "/proc/%d/cmdline", (int) pid);
    FILE* f = fopen(path, "r");
    size_t n = f ? fread(line, 1, sizeof line - 1, f) : 0;
    if (f)
        fclose(f);
    while (n && line[n - 1] == 0)
        --n;
    for (size_t i = 0; i < n; ++i)
        if (line[i] == 0)
            line[i] = ' ';
    line[n] = 0;
    fprintf(stderr, "warning: process %d (%s) was left running by", (int) pid, line);
    for (; *command; ++command)
        fprintf(stderr, " %s", *command);
    fputs("; ending it\n", stderr);
}

static void end_descendants(void)
{
    struct pids left = {0}, terminated = {0};
    struct timespec start, now, pause = {0, poll_ms * 1000000L};
    clock_gettime(CLOCK_MONOTONIC, &start);

    for (;;)
    {
        reap_zombies();
        descendants(&left);
        if (!left.size)
            break;

        clock_gettime(CLOCK_MONOTONIC, &now);
        const long ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;

        for (size_t i = 0; i < left.size; ++i)
            if (ms >= grace_ms)
                kill(left.at[i], SIGKILL);
            else if (!contains(&terminated, left.at[i]))
            {
                kill(left.at[i], SIGTERM);
                kill(left.at[i], SIGCONT); // a stopped process would not see it
                add(&terminated, left.at[i]);
            }

        nanosleep(&pause, NULL);
    }
    free(left.at);
    free(terminated.at);
}

// Dies of the signal (without a core file), so that the shell sees what we saw.
static void die_of(int signal_number)
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);

    sigset_t all;
    sigfillset(&all);
    signal(signal_number, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &all, NULL);
    raise(signal_number);
    exit(128 + signal_number);
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fputs("usage: reap command [argument...]\n", stderr);
        return 2;
    }

    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    {
        perror("reap: PR_SET_CHILD_SUBREAPER");
        return 125;
    }

    // Signals are taken one at a time with sigwaitinfo: no handler, no race
    // with waitpid. One ignored on entry (SIGINT in a background job) stays so.
    const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
    sigset_t awaited, before;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGCHLD);
    for (size_t i = 0; i < sizeof stop_signals / sizeof *stop_signals; ++i)
    {
        struct sigaction current;
        sigaction(stop_signals[i], NULL, &current);
        if (current.sa_handler != SIG_IGN)
            sigaddset(&awaited, stop_signals[i]);
    }
    sigprocmask(SIG_BLOCK, &awaited, &before);

    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 125; // the shell is gone already

    child = fork();
    if (child < 0)
    {
        perror("reap: fork");
        return 125;
    }
    if (child == 0)
    {
        sigprocmask(SIG_SETMASK, &before, NULL);
        execvp(argv[1], argv + 1);
        fprintf(stderr, "reap: %s: %s\n", argv[1], strerror(errno));
        _exit(errno == ENOENT ? 127 : 126);
    }

    int stopped_by = 0;
    while (!child_ended && !stopped_by)
    {
        const int s = sigwaitinfo(&awaited, NULL);
        if (s == SIGCHLD)
            reap_zombies();
        else if (s > 0)
            stopped_by = s;
    }

    if (!stopped_by)
    {
        struct pids left = {0};
        descendants(&left);
        for (size_t i = 0; i < left.size; ++i)
            warn(argv + 1, left.at[i]);
        free(left.at);
    }

    end_descendants();

    sigset_t pending;
    sigpending(&pending);
    for (size_t i = 0; i < sizeof stop_signals / sizeof *stop_signals && !stopped_by; ++i)
        if (sigismember(&awaited, stop_signals[i]) && sigismember(&pending, stop_signals[i]))
            stopped_by = stop_signals[i];

    if (stopped_by)
        die_of(stopped_by);
    if (WIFSIGNALED(child_status))
        die_of(WTERMSIG(child_status));
    return WEXITSTATUS(child_status);
}
