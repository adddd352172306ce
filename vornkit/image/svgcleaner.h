#pragma once

#include "sys/vornkit_global.h"

#include <QByteArray>

// An SVG made to draw from its own bytes only, before QtSvg sees it: QtSvg would load any picture an <image> names
// (another file, a FIFO, a device, the drawing itself again) and the style sheet an xml-stylesheet instruction names.
// Every <image> whose reference is not a data: URI is left out with what it holds, and so is every processing
// instruction. A picture embedded as a data: URI stays when its size is known before decoding and it fits the memory
// given for pictures (an embedded SVG is cleaned the same way, a few levels deep); else its <image> is left out.
// A compressed drawing (svgz) comes out inflated. The bytes come back as they were when nothing was left out.
class VORNKIT_EXPORT SvgCleaner {
public:
    // Parsing a drawing takes up to about this many times its plain bytes.
    static const int kParseFactor;

    struct Result {
        QByteArray svg; // the drawing as plain XML; empty when the data are no SVG that reads to its end
        int dropped = 0; // references and pictures left out
        qint64 pictureBytes = 0; // what its embedded pictures take while they are drawn
    };
    // The most memory the cleaning of so many bytes takes beside them, inflating and the copy written included.
    static qint64 workBytes(qint64 bytes, bool compressed);
    // pictureBytes: the most the embedded pictures together may take.
    static Result clean(const QByteArray& data, qint64 pictureBytes);
};
