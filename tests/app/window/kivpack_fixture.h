// Packages made at test time with the kivpack tool, and small files to put in them.
#pragma once

#include <QString>
#include <QStringList>

#include "qt_fixtures.h"

// Runs kivpack with args (a low key-derivation count is added); empty on success, else its output.
QString kivpack(const QStringList& args);
