// The work concern of the window controller: work off the main thread for the current selection and
// what the presentation area shows while it runs.
//
// Invariants: jobs's current selection is the window's; a job's result is used only while its
// selection is current. checkingDocument is true from the moment a PDF document is handed to the checker
// until its verdict for the current selection came (or it was dropped). Main thread only.
#pragma once

#include <QElapsedTimer>
#include <memory>

#include "model/PreparingView.h"
#include "model/BackgroundWork.h"

struct WorkState {
    std::unique_ptr<kiv::BackgroundWork> jobs = std::make_unique<kiv::BackgroundWork>();
    presentation::PreparingView preparing;
    bool checkingDocument = false;
    QElapsedTimer checkClock;
};
