#pragma once

#include "look/DynamicColor.h"
#include "look/KeyFace.h"

#include <QRectF>

class QPainter;
class QWidget;

namespace settings {

using look::DynamicColor;

// How keycaps are drawn: three sets of lengths (for rows of up to three caps, four caps, and five or
// more), nine colours and whether a modifier's legend sits on one line.
struct KeyLook {
    // Lengths in points.
    struct Metrics {
        double height;   // every cap of the row
        double modifier; // a stacked modifier cap's width
        double key;      // least width of a key cap and of a placeholder
        double radius;
        double symbol; // a modifier's symbol
        double word;   // names of two or more characters, placeholders, "Not set"; "+" is one more
        double letter; // a name of one character
        double gap;    // between neighbouring caps and "+" signs
        double plus;   // the slot a "+" is centred in
        double lip;    // the band along the bottom, and the text's bottom padding

        bool operator==(const Metrics&) const = default;
    };

    Metrics regular;
    Metrics tight;
    Metrics fiveKeys;

    const DynamicColor* fill;
    const DynamicColor* line;
    const DynamicColor* lip;
    const DynamicColor* shine;
    const DynamicColor* ink;
    const DynamicColor* sub;
    const DynamicColor* accent;
    const DynamicColor* accentFill;
    const DynamicColor* alarm;
    // A modifier's symbol and name side by side; otherwise stacked like a physical key's legend.
    bool isInline;

    // The set for a row of `caps` caps, placeholders counted.
    const Metrics& metricsFor(int caps) const;

    // The settings looks share their colours and their set for five caps.
    static KeyLook makePresets(const Metrics& regular, const Metrics& tight);
    // Settings rows; the window list's row; the setup guide's scene. Each made on first use.
    static const KeyLook& row();
    static const KeyLook& mainRow();
    static const KeyLook& setup();
};

// One cap: a face drawn with a look and the metric set chosen for its whole row.
struct KeyView {
    look::KeyFace face;
    bool accent = false;
    const KeyLook* look = nullptr;
    KeyLook::Metrics metrics{};

    QSizeF size() const;
    // Drawn in `rect`, which is size() big; colours resolved for `in`.
    void paint(QPainter& painter, const QRectF& rect, const QWidget* in) const;

    // What a cap's name is drawn at: `letter` for one character, else `word`.
    double nameSize() const;
};

// The "+" between two caps, centred in a slot `plus` wide.
void paintPlusSign(QPainter& painter, const QRectF& slot, const KeyLook& look, const KeyLook::Metrics& metrics,
                   const QWidget* in);

// A dashed outline with its text ("Not set", the recorder's placeholders): `text` in `colour`.
void paintDashedCap(QPainter& painter, const QRectF& rect, const QString& text, const DynamicColor& colour,
                    const KeyLook::Metrics& metrics, const QWidget* in);
// Its width for `text`: the text with 6 points each side, at least `key`.
double dashedCapWidth(const QString& text, const KeyLook::Metrics& metrics);

} // namespace settings
