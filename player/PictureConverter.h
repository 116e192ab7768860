/* The engine's NV12 pictures as RGB at the size they are drawn, turned by quarter turns: converted on a
 * thread of the converter's own, so the main loop does not wait for the scaler while media plays. The video
 * layer asks for a picture as soon as it takes it and paints it once the converter says it is ready; only a
 * paint that needs a picture not converted yet (the first one, a new size) waits for it.
 *
 * Threads: submit, pending, take, wait and stop on the layer's (main) thread; the ready callback runs on
 * the converter's thread. The thread starts with the first submit and is joined by stop and the destructor.
 * Pictures are held by reference while they wait or are converted. */
#ifndef KIV_PLAYER_PICTURECONVERTER_H
#define KIV_PLAYER_PICTURECONVERTER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <QImage>
#include <QSize>

#include "HWCoder.h"

struct SwsContext;

class PictureConverter {
  public:
    /* ready(serial): a conversion ended (converter's thread); take() has it unless a newer one came. */
    explicit PictureConverter(std::function<void(int64_t serial)> ready);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    /* Converts picture (the layer's serial for it) to size, turned clockwise by turns quarter turns; a
     * request still waiting is replaced. */
    void submit(HW_PICTURE* picture, int64_t serial, QSize size, int turns);
    /* Whether that conversion waits or runs. */
    bool pending(int64_t serial, QSize size, int turns) const;
    /* The result of that conversion into out; false when the latest result is another one or the
     * conversion failed. */
    bool take(int64_t serial, QSize size, int turns, QImage& out) const;
    /* Until nothing waits or runs. */
    void wait();
    /* Drops what waits, waits for what runs, ends the thread and forgets the result. */
    void stop();

  private:
    struct Request {
        HW_PICTURE* picture = nullptr; /* one reference held while set */
        int64_t serial = -1;           /* -1: none */
        QSize size;
        int turns = 0;
        bool same(int64_t s, QSize z, int t) const {
            return serial >= 0 && serial == s && size == z && turns == t;
        }
    };
    void run();
    /* The picture as RGB of the request's size and turn into out (converter's thread). */
    bool convert(const Request& r, QImage& out);
    /* An image of size this thread may write (no copy of it is held elsewhere). */
    QImage& spare(QSize size);

    std::function<void(int64_t)> _ready;
    mutable std::mutex _lock;
    std::condition_variable _work, _idle;
    Request _waiting, _running; /* under _lock */
    Request _result;            /* under _lock; no picture; serial -1 when the latest failed */
    QImage _resultImage;        /* under _lock */
    bool _quit = false;
    std::thread _thread;

    /* Converter's thread. */
    SwsContext* _sws = nullptr;
    int _swsKey[4] = {}; /* source width, height, converted width, height of _sws */
    QImage _spare[2];
};

#endif
