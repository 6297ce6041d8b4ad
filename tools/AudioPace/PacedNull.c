/* An ALSA output that discards what it is given at the pace of a real sound
   card. The test environment writes everything played into a file through
   ALSA's file plugin; with the plain null device behind it, the consumer is
   infinitely fast, so Wine's audio clock runs several times faster than the
   wall clock and every player that paces itself by time (streams, media
   renderers) falls out of step. Behind this device, played time is wall time.

   When nothing is queued the device waits (no underrun is reported) and the
   clock starts again with the next data. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

typedef struct
{
    snd_pcm_ioplug_t io;
    int fd;
    int running;
    struct timespec start;      /* when frame `base` was due */
    snd_pcm_uframes_t base;     /* frames consumed when the clock was started */
    snd_pcm_uframes_t consumed; /* frames consumed so far (not wrapped) */
} paced_null_t;

static double seconds_since(const struct timespec* t)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - t->tv_sec) + (double)(now.tv_nsec - t->tv_nsec) * 1e-9;
}

static void restart_clock(paced_null_t* p)
{
    clock_gettime(CLOCK_MONOTONIC, &p->start);
    p->base = p->consumed;
}

static int paced_start(snd_pcm_ioplug_t* io)
{
    paced_null_t* p = io->private_data;
    p->running = 1;
    restart_clock(p);
    return 0;
}

static int paced_stop(snd_pcm_ioplug_t* io)
{
    paced_null_t* p = io->private_data;
    p->running = 0;
    return 0;
}

static int paced_prepare(snd_pcm_ioplug_t* io)
{
    paced_null_t* p = io->private_data;
    p->running = 0;
    p->consumed = 0;
    p->base = 0;
    return 0;
}

static snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t* io)
{
    paced_null_t* p = io->private_data;
    if (p->running)
    {
        snd_pcm_uframes_t due = p->base + (snd_pcm_uframes_t)(seconds_since(&p->start) * io->rate);
        snd_pcm_uframes_t queued = io->appl_ptr;
        if (due >= queued)
        {
            /* Ran dry: wait at the last frame instead of reporting an underrun.
               ALSA sees only the position within the buffer, so a whole
               buffer consumed in one step (a full buffer and a caller that
               slept longer than it lasts) would look like no progress at all,
               and the stream would stay full for good: the last frame is
               left for the next call then. */
            p->consumed = queued - p->consumed >= io->buffer_size ? queued - 1 : queued;
            restart_clock(p);
        }
        else if (due > p->consumed)
            p->consumed = due;
    }
    return (snd_pcm_sframes_t)(p->consumed % io->buffer_size);
}

static snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    (void)io;
    (void)areas;
    (void)offset;
    return (snd_pcm_sframes_t)size;
}

static int paced_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    (void)io;
    (void)pfd;
    (void)nfds;
    *revents = POLLOUT;
    return 0;
}

static int paced_close(snd_pcm_ioplug_t* io)
{
    paced_null_t* p = io->private_data;
    close(p->fd);
    free(p);
    return 0;
}

static const snd_pcm_ioplug_callback_t paced_callbacks = {
    .start = paced_start,
    .stop = paced_stop,
    .pointer = paced_pointer,
    .transfer = paced_transfer,
    .close = paced_close,
    .prepare = paced_prepare,
    .poll_revents = paced_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(torvella_pace)
{
    (void)root;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;

    paced_null_t* p = calloc(1, sizeof(*p));
    if (!p)
        return -ENOMEM;
    p->fd = eventfd(1, EFD_NONBLOCK);
    if (p->fd < 0)
    {
        free(p);
        return -errno;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "Torvella paced null output";
    p->io.callback = &paced_callbacks;
    p->io.private_data = p;
    p->io.poll_fd = p->fd;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0)
    {
        close(p->fd);
        free(p);
        return err;
    }
    static const unsigned int accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE};
    if ((err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_ACCESS, 2, accesses)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_FORMAT, 3, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 4 << 20)) < 0)
    {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(torvella_pace);
