// The eleven snipers. Each strip is 11 x 2 cells of 100 x 100: cell 0 aims at
// the player, 1-10 take a hit and fall, 11-21 fire and lower the weapon.
//
// Everything is drawn without anti-aliasing in flat, opaque colours: the
// strips are stored as 8-bit palette pictures, and soft edges against black
// would only turn into muddy fringe colours there.
#include "artgen.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace artgen {
namespace {

// Paints each character strip with code alone and saves it as a palette PNG. writeAvatars asks
// strip for one picture per character; strip walks the cells, has poseFor turn the cell number
// into a Pose, lets adjustForLook correct it for the weapon, and hands it to drawFigure with the
// character's Look. Look says who is drawn and Pose says what the body is doing, so a new
// character and a new movement are separate changes. Drawing nests coordinate systems (cell, feet,
// hips, head or hand) through save and restore on one shared QPainter, and later shapes cover
// earlier ones, so the order of calls is the depth order. toIndexed then reduces the finished
// strip to a fixed palette, without any random input along the way.
constexpr double kPi = 3.14159265358979323846;

enum class Head { Helmet, Beret, CowboyHat, Cap, Hood, Fedora, Bald, LongHair, Bandana, Ushanka, Mohawk };
enum class Gun { Rifle, Smg, Revolver, Shotgun, Crossbow, Tommy, Launcher, Pistol, Blunderbuss, Sniper, DualPistols };
enum class Eyes { Open, Squint, Shut };
enum class Hold { Aim, Held, Dropped };

// lookFor fills this by position, from head to hatTrim, so inserting or reordering a field before
// the flags shifts every character's colours without a compile error where the types agree. The
// flags have defaults and may be left out of the braces.
struct Look {
    Head head;
    Gun gun;
    double build; // shoulder and hip width factor
    // trim has several uses: stripes, tie, vest panels and, with jacket set, the sleeves. Two of
    // those flags on one character therefore share one colour.
    QColor skin, hair, shirt, trim, pants, boots, hat, hatTrim;
    bool beard = false, moustache = false, shades = false, eyepatch = false;
    bool stripes = false, vest = false, tie = false, bareArms = false, camo = false;
    bool jacket = false; // sleeves in the trim colour, over an open front
};

// The angles build on each other: rot turns the whole figure about at, lean then turns torso, head
// and arms about the hips, and headTilt turns the head alone. Positive angles run clockwise on
// screen, since y grows downwards. A default Pose is the aiming figure of cell 0.
struct Pose {
    double rot = 0;     // whole figure about its feet, degrees
    QPointF at{50, 97}; // where the feet meet the ground in the cell
    double crouch = 0;  // 0 upright .. 1 deep knee bend
    double lean = 0;    // torso about the hips, degrees
    double headTilt = 0;
    QPointF handR{12, 0}, handL{-12, 0}; // torso coordinates, used unless aiming
    // With Aim the hands come from aimPoints and handR and handL are ignored; Held draws the
    // weapon in profile at handR; Dropped draws it at dropAt, outside the figure's own transforms.
    Hold hold = Hold::Aim;
    // 0 points right, 90 straight down and -90 straight up, so the lowering cells run from -60 to
    // 90.
    double gunAngle = 90; // held weapon, degrees from pointing right
    bool twoHands = true; // support hand follows the held weapon
    QPointF dropAt;       // cell coordinates of a dropped weapon
    double dropAngle = 0;
    // flash is a star size from 0 to 3 and indexes a four-entry table in drawFlash. smoke is a
    // number of puffs. impact is a strength that drawFigure maps to a star size: 3 gives size 2,
    // any other non-zero value size 1.
    int flash = 0, smoke = 0, impact = 0;
    Eyes eyes = Eyes::Open;
    bool smile = false;
};

QColor dark(const QColor& c, int f = 160)
{
    return c.darker(f);
}

// Torso coordinates: origin between the hips, y grows downwards, shoulders
// at y = -24, head centre at y = -38.
constexpr double kShoulderY = -24, kHeadY = -38, kUpperArm = 13, kForearm = 12;

// Thin helper that draws filled shapes with a darker outline of the same hue. It holds a reference
// to the caller's QPainter, so a translate, rotate or clip set there applies to the shapes drawn
// here, and the QPainter must outlive it. Pen and brush are left changed after a call, so code
// that draws through p directly has to set both itself.
class Painter {
public:
    explicit Painter(QPainter& p) : p(p) { }

    // The outline is a stroke two units wider laid down first, which leaves one unit of dark
    // showing on each side of the coloured stroke. Round caps close the gap where two limbs meet
    // at an elbow or knee.
    void limb(QPointF a, QPointF b, double w, const QColor& c)
    {
        p.setPen(QPen(dark(c), w + 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }
    void poly(std::initializer_list<QPointF> pts, const QColor& c, bool outline = true)
    {
        p.setPen(outline ? QPen(dark(c), 1) : Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
    }
    void oval(QPointF c, double rx, double ry, const QColor& col, bool outline = true)
    {
        p.setPen(outline ? QPen(dark(col), 1) : Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(c, rx, ry);
    }
    void rect(QRectF r, const QColor& c, bool outline = true)
    {
        p.setPen(outline ? QPen(dark(c), 1) : Qt::NoPen);
        p.setBrush(c);
        p.drawRect(r);
    }
    // The flat cap ends the line exactly at its points, so stripes and straps don't grow by half
    // their width as a limb does.
    void line(QPointF a, QPointF b, const QColor& c, double w = 1)
    {
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(a, b);
    }
    QPainter& p;
};

// Chrome for the punk's pistols, which would vanish against his jacket.
const QColor kChrome(184, 188, 198);
const QColor kMetal(98, 102, 112), kMetalDark(62, 64, 72), kWood(138, 86, 42), kBore(12, 12, 12);
const QColor kFlashOuter(255, 128, 16), kFlashMid(255, 214, 64), kFlashCore(255, 255, 224);
// A hit is told from a shot by colour: red and white instead of fire.
const QColor kImpactOuter(220, 36, 30), kImpactMid(255, 150, 130);
const QColor kSmoke(120, 120, 124), kSmokeLight(164, 164, 168);

// Decides two things in drawFigure: whether the left hand grips the lowered weapon, and how far
// from the grip its smoke rises. A weapon added to Gun counts as two-handed unless it is named
// here.
bool twoHanded(Gun g)
{
    return g != Gun::Revolver && g != Gun::Pistol && g != Gun::DualPistols;
}

// A weapon in profile: origin at the firing grip, muzzle towards +x.
void drawGunProfile(Painter& d, Gun g)
{
    // Callers translate to the hand and rotate first, so at angle 0 negative y is the top of the
    // weapon and the grip hangs towards positive y. Barrel lengths matter outside this function:
    // the rifle ends at 10 + 12 = 22, the distance at which drawFigure starts the smoke of most
    // long weapons.
    switch (g) {
    case Gun::Rifle:
        d.poly({{-17, -2}, {-6, -2}, {-4, 2}, {-17, 4}}, kWood);
        d.rect({-6, -3, 16, 4}, kMetalDark);
        d.poly({{1, 1}, {5, 1}, {6, 8}, {3, 9}}, kMetalDark);
        d.rect({10, -2, 12, 2}, kMetal);
        d.rect({19, -4, 1, 2}, kMetal, false);
        break;
    case Gun::Sniper:
        d.poly({{-19, -2}, {-5, -2}, {-3, 2}, {-17, 5}}, kWood);
        d.rect({-5, -3, 12, 4}, kMetalDark);
        d.rect({7, -2, 22, 2}, kMetal);
        d.rect({-5, -7, 13, 3}, QColor(40, 44, 52));
        d.rect({7, -8, 2, 5}, QColor(40, 44, 52));
        break;
    case Gun::Smg:
        d.line({-12, -1}, {-4, -1}, kMetal, 1);
        d.line({-12, -1}, {-12, 3}, kMetal, 1);
        d.rect({-4, -3, 13, 5}, kMetalDark);
        d.rect({2, 2, 3, 10}, kMetalDark);
        d.rect({9, -2, 5, 2}, kMetal);
        break;
    case Gun::Tommy:
        d.poly({{-16, -1}, {-5, -2}, {-5, 2}, {-16, 5}}, kWood);
        d.rect({-5, -3, 13, 4}, kMetalDark);
        d.oval({2, 6}, 4.5, 4.5, kMetalDark);
        d.rect({8, -2, 12, 2}, kMetal);
        d.rect({10, -3, 6, 4}, kMetal);
        d.rect({13, 1, 2, 5}, kWood);
        break;
    case Gun::Revolver:
        d.poly({{-3, -1}, {1, -1}, {0, 7}, {-4, 7}}, kWood);
        d.rect({-3, -4, 7, 4}, kMetal);
        d.rect({0, -4, 5, 5}, kMetalDark);
        d.rect({4, -3, 10, 2}, kMetal);
        break;
    case Gun::Pistol:
    case Gun::DualPistols:
        d.poly({{-3, -1}, {1, -1}, {1, 6}, {-3, 6}}, kMetalDark);
        d.rect({-3, -4, 11, 4}, g == Gun::DualPistols ? kChrome : kMetal);
        // The two pistol kinds share grip and slide; the single pistol gets a dark tube from x = 8
        // to 16 in front of the slide.
        if (g == Gun::Pistol)
            d.rect({8, -4, 8, 3}, QColor(40, 44, 52));
        break;
    case Gun::Shotgun:
        d.poly({{-18, -2}, {-6, -2}, {-4, 2}, {-18, 5}}, kWood);
        d.rect({-6, -3, 7, 4}, kMetalDark);
        d.rect({1, -3, 24, 1}, kMetal, false);
        d.rect({1, -1, 24, 1}, kMetal, false);
        d.line({1, -2}, {25, -2}, kMetalDark, 1);
        d.rect({4, 0, 9, 3}, kWood);
        break;
    case Gun::Crossbow:
        d.rect({-14, -2, 26, 4}, kWood);
        d.p.setPen(QPen(QColor(72, 52, 34), 2));
        d.p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -90 and spanning 180 gives the right half of the ellipse, from (11, 12)
        // through (16, 0) to (11, -12), and the two string lines below start at those ends.
        d.p.drawArc(QRectF(6, -12, 10, 24), -90 * 16, 180 * 16);
        d.line({11, -12}, {2, 0}, QColor(220, 220, 210));
        d.line({11, 12}, {2, 0}, QColor(220, 220, 210));
        d.line({2, -1}, {18, -1}, QColor(190, 190, 190), 1);
        d.poly({{18, -3}, {21, -1}, {18, 1}}, QColor(220, 224, 230));
        break;
    case Gun::Launcher:
        d.rect({-16, -5, 36, 7}, QColor(86, 104, 60));
        d.rect({-16, -5, 3, 7}, QColor(60, 72, 44));
        d.rect({-1, 2, 3, 6}, kMetalDark);
        d.rect({5, -8, 3, 3}, kMetalDark);
        d.poly({{20, -4}, {27, -1.5}, {20, 1}}, QColor(170, 60, 40));
        break;
    case Gun::Blunderbuss:
        d.poly({{-18, -2}, {-6, -2}, {-4, 2}, {-18, 5}}, kWood);
        d.rect({-6, -3, 9, 4}, kWood);
        d.poly({{3, -3}, {16, -3}, {22, -7}, {22, 4}, {16, 0}, {3, 0}}, QColor(196, 150, 60));
        break;
    }
}

// All points are in torso coordinates. Each muzzle gets its own flash and smoke, and drawGunAimed
// reads the first one unconditionally, so each weapon needs at least one entry.
struct AimPoints {
    std::vector<QPointF> muzzles;
    QPointF handR, handL;
};

// Hands and muzzles of the weapon pointed straight at the viewer.
AimPoints aimPoints(const Look& look)
{
    // Half the shoulder width. It is needed for the revolver, whose free hand hangs beside the
    // body and must move out with the build: at build 1.12 this is 11.2 and the hand sits at x =
    // -14.2.
    const double sw = 10 * look.build;
    switch (look.gun) {
    case Gun::Rifle:
        return {{{1, -27}}, {8, -17}, {-3, -20}};
    case Gun::Sniper:
        return {{{1, -25}}, {8, -17}, {-4, -19}};
    case Gun::Smg:
        return {{{0, -24}}, {6, -18}, {-2, -12}};
    case Gun::Tommy:
        return {{{0, -25}}, {7, -17}, {-4, -17}};
    case Gun::Revolver:
        return {{{2, -27}}, {2, -23}, {-sw - 3, -2}};
    case Gun::Pistol:
        return {{{0, -27}}, {1, -22}, {-2, -21}};
    case Gun::DualPistols:
        return {{{12, -20}, {-12, -20}}, {12, -17}, {-12, -17}};
    case Gun::Shotgun:
        // Two muzzles five units apart, one per barrel, so the shot shows two overlapping flashes.
        return {{{-2.5, -25}, {2.5, -25}}, {8, -16}, {-4, -19}};
    case Gun::Crossbow:
        return {{{0, -25}}, {6, -14}, {-5, -16}};
    case Gun::Launcher:
        return {{{9, -28}}, {9, -16}, {2, -19}};
    case Gun::Blunderbuss:
        return {{{0, -25}}, {8, -16}, {-4, -18}};
    }
    return {};
}

// The weapon pointed at the viewer, foreshortened to its business end.
void drawGunAimed(Painter& d, const Look& look, const AimPoints& a)
{
    // The stock and body parts go down first and the muzzle over them. drawFigure has already
    // drawn head and arms, and adds the hands afterwards, so the weapon covers the face and the
    // fingers cover the weapon.
    const QPointF m = a.muzzles[0];
    // A rim with a dark bore of half its radius; the bore has no outline, which would close up a
    // circle this small.
    auto muzzle = [&](QPointF c, double r, const QColor& rim) {
        d.oval(c, r, r, rim);
        d.oval(c, r * 0.5, r * 0.5, kBore, false);
    };
    switch (look.gun) {
    case Gun::Rifle:
        d.poly({{12, -27}, {13, -20}, {4, -23}, {3, -29}}, kMetalDark);
        d.poly({{4, -23}, {8, -23}, {8, -13}, {5, -14}}, kMetalDark);
        muzzle(m, 3.5, kMetal);
        break;
    case Gun::Sniper:
        d.poly({{12, -27}, {13, -20}, {4, -22}, {3, -27}}, kWood);
        d.line({0, -23}, {-6, -10}, kMetalDark, 1);
        d.line({2, -23}, {8, -10}, kMetalDark, 1);
        muzzle(m, 2.5, kMetal);
        d.oval({1, -32}, 4, 4, QColor(40, 44, 52));
        d.oval({1, -32}, 2.5, 2.5, QColor(90, 170, 230), false);
        d.rect({0, -33, 1, 1}, QColor(230, 250, 255), false);
        break;
    case Gun::Smg:
        d.rect({-4, -27, 9, 7}, kMetalDark);
        d.rect({-2, -20, 4, 10}, kMetalDark);
        muzzle(m, 3, kMetal);
        break;
    case Gun::Tommy:
        d.oval({0, -14}, 6, 6, kMetalDark);
        d.oval({0, -14}, 2, 2, kMetal, false);
        d.rect({-4, -22, 3, 6}, kWood);
        d.rect({-4, -29, 8, 8}, kMetal);
        muzzle(m, 2.5, kMetalDark);
        break;
    case Gun::Revolver:
        d.rect({-1, -26, 6, 5}, kMetalDark);
        muzzle(m, 2.5, kMetal);
        break;
    case Gun::Pistol:
        d.rect({-3, -26, 6, 5}, kMetalDark);
        muzzle(m, 3, QColor(40, 44, 52));
        break;
    case Gun::DualPistols:
        for (const QPointF& mz : a.muzzles) {
            d.rect({mz.x() - 2.5, mz.y() - 1, 5, 4}, kMetalDark);
            muzzle(mz, 2.5, kChrome);
        }
        break;
    case Gun::Shotgun:
        d.poly({{12, -27}, {13, -19}, {4, -21}, {4, -27}}, kWood);
        d.rect({-5, -22, 10, 5}, kWood);
        muzzle(a.muzzles[0], 2.6, kMetal);
        muzzle(a.muzzles[1], 2.6, kMetal);
        break;
    case Gun::Crossbow:
        // The same arc is stroked twice, four units wide in the dark shade and then two in the
        // plain one, which gives the bow the outline that limb gives an arm. From 10 to 170
        // degrees it is the upper part of a flat ellipse.
        d.p.setPen(QPen(dark(QColor(110, 76, 44)), 4, Qt::SolidLine, Qt::RoundCap));
        d.p.setBrush(Qt::NoBrush);
        d.p.drawArc(QRectF(-19, -27, 38, 14), 10 * 16, 160 * 16);
        d.p.setPen(QPen(QColor(110, 76, 44), 2, Qt::SolidLine, Qt::RoundCap));
        d.p.drawArc(QRectF(-19, -27, 38, 14), 10 * 16, 160 * 16);
        d.line({-18, -22}, {0, -19}, QColor(220, 220, 210));
        d.line({18, -22}, {0, -19}, QColor(220, 220, 210));
        d.rect({-2, -22, 4, 9}, kWood);
        d.poly({{0, -29}, {3, -25}, {0, -21}, {-3, -25}}, QColor(220, 224, 230));
        break;
    case Gun::Launcher:
        d.oval(m, 7.5, 7.5, QColor(86, 104, 60));
        d.oval(m, 5, 5, QColor(30, 34, 26), false);
        d.oval(m, 2.5, 2.5, QColor(170, 60, 40), false);
        break;
    case Gun::Blunderbuss:
        d.poly({{12, -27}, {13, -19}, {4, -21}, {4, -27}}, kWood);
        d.oval(m, 5.5, 5.5, QColor(196, 150, 60));
        d.oval(m, 3.5, 3.5, kBore, false);
        break;
    }
}

// A muzzle flash as three nested ragged stars; size 3 is the shot itself.
void drawFlash(Painter& d, QPointF c, int size, int seed, bool impact = false)
{
    // Indexed by size, so size must stay within 0 to 3. The layers are drawn from largest to
    // smallest, since each would hide the next in the other order.
    const double radius[] = {0, 7, 13, 21};
    const QColor layer[] = {impact ? kImpactOuter : kFlashOuter, impact ? kImpactMid : kFlashMid, kFlashCore};
    const double scale[] = {1.0, 0.68, 0.38};
    const int rays = 11;
    for (int l = 0; l < 3; ++l) {
        QPolygonF star;
        for (int i = 0; i < rays * 2; ++i) {
            // Points lie half a spike apart, kPi / 11 or about 16.4 degrees. The 0.5 * l turns
            // each layer by half such a step so that the spikes of the three stars don't line up,
            // and the seed, which is the cell number, changes the shape from cell to cell.
            const double a = (i + 0.5 * l + seed) * kPi / rays;
            // Uneven spikes from plain arithmetic instead of random numbers, so repeated runs give
            // the same picture. The factor lies between 0.75 and 1: for cell 11, outer layer,
            // first point, 33 % 5 is 3, giving 0.9375 and at size 3 a spike of about 19.7. Odd
            // points use 0.42 and form the notches.
            const double jitter = 0.75 + 0.25 * (((i * 7 + seed * 3 + l) % 5) / 4.0);
            const double r = radius[size] * scale[l] * (i % 2 ? 0.42 : jitter);
            star << c + QPointF(std::cos(a) * r, std::sin(a) * r);
        }
        d.p.setPen(Qt::NoPen);
        d.p.setBrush(layer[l]);
        d.p.drawPolygon(star);
    }
}

void drawSmoke(Painter& d, QPointF c, int amount)
{
    // Older puffs are higher and wider; the count grows as the shot fades.
    for (int i = 0; i < amount; ++i) {
        // Counts down from amount to 1, so the highest and widest puff is drawn first and the
        // nearer ones overlap it. With three puffs they sit 12, 8 and 4 units above the muzzle;
        // the sine makes the column waver.
        const double k = amount - i;
        const QPointF at = c + QPointF(3 + 3 * k + std::sin(k * 1.7), -4 * k);
        d.oval(at, 2 + k, 1.5 + 0.8 * k, i % 2 ? kSmoke : kSmokeLight, false);
    }
}

// Two-bone arm: the elbow bends outwards, away from the body's centre line.
QPointF elbowFor(QPointF shoulder, QPointF hand, bool right)
{
    // Solves the triangle of upper arm, forearm and shoulder-to-hand distance for the angle at the
    // shoulder, which leaves two mirrored elbows to choose from. With the hand 5 away, cosA is
    // (169 + 25 - 144) / 130, about 0.385, so the upper arm stands some 67 degrees off the line to
    // the hand.
    QPointF v = hand - shoulder;
    double dist = std::hypot(v.x(), v.y());
    const double reach = kUpperArm + kForearm - 0.01;
    // A hand beyond the arm's length of 25 is pulled in for this calculation alone. The caller
    // still draws the forearm to the hand it asked for, so the arm stretches a little instead of
    // coming apart.
    if (dist > reach) {
        v *= reach / dist;
        dist = reach;
    }
    // Keeps the division below away from zero when the hand lies on the shoulder. The clamp then
    // holds rounding inside the range acos accepts; at distance 1 the quotient is exactly 1 and
    // the arm is simply straight.
    dist = std::max(dist, 1.0);
    const double cosA
        = std::clamp((kUpperArm * kUpperArm + dist * dist - kForearm * kForearm) / (2 * kUpperArm * dist), -1.0, 1.0);
    const double a = std::acos(cosA), base = std::atan2(v.y(), v.x());
    const QPointF e1 = shoulder + QPointF(std::cos(base + a), std::sin(base + a)) * kUpperArm;
    const QPointF e2 = shoulder + QPointF(std::cos(base - a), std::sin(base - a)) * kUpperArm;
    // Right means the larger x on the picture, the viewer's right, not the character's own.
    return (right ? e1.x() > e2.x() : e1.x() < e2.x()) ? e1 : e2;
}

// Works in head coordinates, with the origin at the centre of the face. The order is eyes,
// eyewear, nose, beard, moustache, mouth, so an open mouth still shows on a bearded face; headgear
// drawn later may cover part of it.
void drawFace(Painter& d, const Look& look, const Pose& pose)
{
    const QColor ink(24, 18, 16);
    for (int side : {-1, 1}) {
        const double x = side * 3.5 - 1;
        // Shades replace both eyes, so a character wearing them shows the hit by the open mouth
        // instead of crossed-out eyes.
        if (look.shades)
            continue;
        if (look.eyepatch && side < 0)
            continue;
        switch (pose.eyes) {
        case Eyes::Open:
            d.rect({x, -1, 2, 2}, ink, false);
            d.rect({x - 1, -3, 4, 1}, dark(look.hair, 120), false);
            break;
        case Eyes::Squint:
            d.rect({x - 1, 0, 4, 1}, ink, false);
            break;
        // Two crossing strokes per eye, the cartoon sign for knocked out.
        case Eyes::Shut:
            d.line({x - 1, -1.5}, {x + 2, 1.5}, ink);
            d.line({x - 1, 1.5}, {x + 2, -1.5}, ink);
            break;
        }
    }
    if (look.shades) {
        d.rect({-8, -2, 15, 3}, QColor(16, 16, 20), false);
        d.rect({-6, -2, 2, 1}, QColor(120, 140, 160), false);
        d.rect({2, -2, 2, 1}, QColor(120, 140, 160), false);
    }
    if (look.eyepatch) {
        d.line({-9, -5}, {8, -1}, QColor(20, 20, 20));
        d.oval({-4, 0}, 2.5, 2.5, QColor(26, 26, 26), false);
    }
    d.rect({-1, 2, 1, 2}, dark(look.skin, 130), false);
    if (look.beard)
        d.poly({{-8, 2}, {-5, 5}, {4, 5}, {7, 2}, {6, 7}, {2, 10}, {-3, 10}, {-7, 7}}, look.hair);
    // A beard brings the bar over the lip with it, and for that reason the plain closed mouth
    // further down is left out for bearded faces.
    if (look.moustache || look.beard)
        d.rect({-5, 4, 9, 2}, dark(look.hair, 115), false);
    if (pose.eyes == Eyes::Shut)
        d.oval({-0.5, 6.5}, 1.5, 1.5, QColor(70, 20, 20), false);
    else if (pose.smile)
        d.poly({{-4, 5}, {3, 5}, {1, 7}, {-2, 7}}, QColor(90, 30, 30), false);
    else if (!look.beard)
        d.rect({-3, 6, 5, 1}, dark(look.skin, 170), false);
}

// Parts of the headgear that sit behind the head (hair, hood, ear flaps).
void drawHeadBack(Painter& d, const Look& look)
{
    // Must run before the skull is drawn, whose oval then covers the middle and leaves the parts
    // at the sides showing. Headgear without such parts falls to the default; its visible half is
    // in drawHeadFront.
    switch (look.head) {
    case Head::LongHair:
        d.poly({{-11, -4}, {11, -4}, {13, 16}, {8, 18}, {-8, 18}, {-13, 16}}, look.hair);
        break;
    case Head::Hood:
        d.poly({{-12, -6}, {-9, -13}, {0, -15}, {9, -13}, {12, -6}, {14, 10}, {9, 16}, {-9, 16}, {-14, 10}}, look.hat);
        break;
    case Head::Ushanka:
        d.rect({-13, -6, 5, 14}, look.hatTrim);
        d.rect({8, -6, 5, 14}, look.hatTrim);
        break;
    default:
        break;
    }
}

void drawHeadFront(Painter& d, const Look& look)
{
    const QColor h = look.hat, t = look.hatTrim;
    switch (look.head) {
    case Head::Helmet:
        d.p.setPen(QPen(dark(h), 1));
        d.p.setBrush(h);
        // The chord is the upper half of a circle closed by a straight edge at y = -2, and the
        // brim drawn next, from -3 to -1, covers that edge. The cap is built the same way, so
        // moving a dome means moving its band.
        d.p.drawChord(QRectF(-11, -13, 22, 22), 0, 180 * 16);
        d.rect({-12, -3, 24, 2}, dark(h, 125));
        d.rect({-5, -9, 3, 2}, dark(h, 140), false);
        d.rect({3, -7, 3, 2}, dark(h, 140), false);
        d.rect({-8, -6, 2, 2}, QColor(120, 100, 60), false);
        d.line({-10, -1}, {-7, 8}, QColor(40, 36, 30));
        d.line({10, -1}, {7, 8}, QColor(40, 36, 30));
        break;
    case Head::Beret:
        d.rect({-9, -6, 18, 2}, dark(h, 130));
        d.oval({-3, -8}, 11, 4.5, h);
        d.oval({4, -7}, 1.5, 1.5, t, false);
        break;
    case Head::CowboyHat:
        d.poly({{-17, -9}, {-13, -6}, {13, -6}, {17, -9}, {15, -4}, {-15, -4}}, h);
        d.poly({{-8, -6}, {-7, -16}, {-2, -17}, {0, -15}, {2, -17}, {7, -16}, {8, -6}}, h);
        d.rect({-8, -9, 16, 2}, t, false);
        break;
    case Head::Cap:
        d.p.setPen(QPen(dark(h), 1));
        d.p.setBrush(h);
        d.p.drawChord(QRectF(-10, -14, 20, 20), 0, 180 * 16);
        d.rect({-11, -5, 22, 3}, t);
        d.rect({-3, -13, 5, 3}, t, false);
        d.rect({-1, -15, 2, 2}, dark(h), false);
        break;
    case Head::Hood:
        d.p.setPen(QPen(dark(h, 130), 2));
        // No fill here, or the hood's opening would paint over the face that is already drawn. The
        // polygon after it is the mask that hides nose tip and mouth.
        d.p.setBrush(Qt::NoBrush);
        d.p.drawChord(QRectF(-10, -11, 20, 20), 0, 180 * 16);
        d.poly({{-9, 2}, {9, 2}, {8, 8}, {0, 10}, {-8, 8}}, t);
        break;
    case Head::Fedora:
        d.rect({-14, -6, 28, 3}, h);
        d.poly({{-8, -6}, {-7, -15}, {-1, -13}, {1, -13}, {7, -15}, {8, -6}}, h);
        d.rect({-8, -8, 16, 2}, t, false);
        break;
    case Head::Bald:
        d.rect({-5, -7, 3, 2}, look.skin.lighter(125), false);
        break;
    case Head::LongHair:
        d.p.setPen(QPen(dark(look.hair), 1));
        d.p.setBrush(look.hair);
        d.p.drawChord(QRectF(-10, -11, 20, 16), 0, 180 * 16);
        d.poly({{-10, -4}, {-3, -5}, {-9, 2}}, look.hair);
        break;
    case Head::Bandana:
        d.p.setPen(QPen(dark(h), 1));
        d.p.setBrush(h);
        d.p.drawChord(QRectF(-10, -11, 20, 16), 0, 180 * 16);
        d.rect({-2, -9, 2, 2}, t, false);
        d.rect({4, -6, 2, 2}, t, false);
        d.rect({-7, -6, 2, 2}, t, false);
        d.poly({{9, -4}, {15, -2}, {14, 3}, {10, -1}}, h);
        break;
    case Head::Ushanka:
        d.rect({-11, -8, 22, 5}, t);
        d.p.setPen(QPen(dark(h), 1));
        d.p.setBrush(h);
        d.p.drawRoundedRect(QRectF(-10, -16, 20, 9), 3, 3);
        d.rect({-2, -14, 4, 4}, QColor(200, 40, 40), false);
        break;
    case Head::Mohawk:
        d.poly({{-3, -8}, {-4, -13}, {-2, -12}, {-2, -18}, {0, -14}, {1, -19}, {2, -13}, {4, -14}, {3, -8}}, look.hair);
        break;
    }
}

void drawHead(Painter& d, const Look& look, const Pose& pose)
{
    drawHeadBack(d, look);
    // These three cover the sides of the head with flaps, cloth or hair, and ears drawn now would
    // sit on top of them.
    const bool earsShow = look.head != Head::Hood && look.head != Head::Ushanka && look.head != Head::LongHair;
    if (earsShow) {
        d.oval({-9, 0}, 2, 3, look.skin);
        d.oval({9, 0}, 2, 3, look.skin);
    }
    d.oval({0, 0}, 8.5, 9.5, look.skin);
    drawFace(d, look, pose);
    drawHeadFront(d, look);
}

void drawTorso(Painter& d, const Look& look)
{
    // The shirt is the base and the markings go over it, from stripes to vest, so an open vest
    // shows what lies beneath. The belt comes late to cover their lower ends. Widths scale with
    // the build while heights don't, which keeps shoulders and head in place for all characters.
    const double b = look.build, sw = 10 * b;
    d.poly({{-sw - 1, kShoulderY - 2},
            {sw + 1, kShoulderY - 2},
            {sw, -16},
            {6.5 * b, -5},
            {7 * b, 1},
            {-7 * b, 1},
            {-6.5 * b, -5},
            {-sw, -16}},
           look.shirt);
    // Stripes run at y = -23, -19, -15, -11, -7 and -3. The last three lie below -14 and are two
    // units shorter at each end, following the narrowing waist so they don't stick out past the
    // shirt.
    if (look.stripes)
        for (double y = -23; y < 0; y += 4)
            d.line({-sw + 1 + (y > -14 ? 2 : 0), y}, {sw - 1 - (y > -14 ? 2 : 0), y}, look.trim, 2);
    if (look.camo) {
        d.oval({-4, -18}, 3, 2, dark(look.shirt, 135), false);
        d.oval({5, -10}, 3, 2, dark(look.shirt, 135), false);
        d.oval({-3, -6}, 2, 2, look.shirt.lighter(125), false);
        d.oval({6, -20}, 2, 1.5, look.shirt.lighter(125), false);
    }
    if (look.tie) {
        d.poly({{-4, kShoulderY - 2}, {4, kShoulderY - 2}, {0, -12}}, QColor(232, 232, 236), false);
        d.poly({{-1, -25}, {1, -25}, {2, -15}, {0, -12}, {-2, -15}}, look.trim, false);
    }
    if (look.vest) {
        // The two panels leave a gap six units wide at the top and four at the bottom, where
        // shirt, stripes or tie remain visible.
        d.poly({{-sw, kShoulderY - 1}, {-3, kShoulderY - 1}, {-2, -1}, {-6.8 * b, -1}, {-sw + 1, -16}}, look.trim);
        d.poly({{sw, kShoulderY - 1}, {3, kShoulderY - 1}, {2, -1}, {6.8 * b, -1}, {sw - 1, -16}}, look.trim);
        d.rect({-7, -12, 3, 3}, dark(look.trim, 130), false);
        d.rect({4, -12, 3, 3}, dark(look.trim, 130), false);
    }
    d.rect({-7 * b, -3, 14 * b, 3}, QColor(60, 44, 30), false);
    d.rect({-1, -3, 2, 3}, QColor(200, 170, 80), false);
    // Bridges the space between the chin, about y = -28.5, and the shirt's upper edge at -26. The
    // head is drawn afterwards and covers its top.
    d.rect({-2, kShoulderY - 4, 4, 3}, look.skin, false); // neck
}

// The feet stay at y = -3 while hipY sinks, and the knee is put halfway between them in height and
// pushed outwards. Upright, the hip is at -39 and the knee at -21; at crouch 0.5 they are at -32
// and -17.5, with the knee 3.5 units further out. hipY has to be the value drawFigure hangs the
// torso on, or body and legs separate.
void drawLegs(Painter& d, const Look& look, double crouch, double hipY)
{
    const double b = look.build;
    for (int s : {-1, 1}) {
        const QPointF hip(s * 4 * b, hipY);
        const QPointF foot(s * (5 * b + 2 + 4 * crouch), -3);
        const QPointF knee(s * (4.5 * b + 1 + 7 * crouch), (hipY - 3) / 2);
        d.limb(hip, knee, 6.5 * b, look.pants);
        d.limb(knee, foot, 6 * b, look.pants);
        const QPointF bootTop = knee + (foot - knee) * 0.55;
        d.limb(bootTop, foot, 6 * b, look.boots);
        d.oval(foot + QPointF(s * 2, 1), 4.5, 2.5, look.boots);
    }
    // Drawn after both legs to cover the round tops of the thighs and join them.
    d.rect({-7 * b, hipY - 2, 14 * b, 5}, look.pants);
}

// The whole figure, drawn about its feet in the cell's coordinates.
void drawFigure(QPainter& qp, const Look& look, const Pose& pose, int cell)
{
    Painter d(qp);
    // Bare arms win over a jacket, and a jacket over the shirt.
    const QColor sleeve = look.bareArms ? look.skin : look.jacket ? look.trim : look.shirt;
    const double sw = 10 * look.build;
    const double hipY = -39 + 14 * pose.crouch;
    const AimPoints aim = aimPoints(look);

    // A weapon low in the cell lies on the ground and goes behind the figure, so it is drawn
    // before anything else. One still in the air is drawn at the end, in front. Both happen
    // outside the figure's save and restore because dropAt is in cell coordinates.
    if (pose.hold == Hold::Dropped && pose.dropAt.y() > 90) {
        qp.save();
        qp.translate(pose.dropAt);
        qp.rotate(pose.dropAngle);
        drawGunProfile(d, look.gun);
        qp.restore();
    }

    qp.save();
    // Moving to the feet before rotating makes them the pivot; the other way round the figure
    // would swing about the cell's corner. The legs are drawn before the move to the hips, so lean
    // bends the upper body and leaves them standing.
    qp.translate(pose.at);
    qp.rotate(pose.rot);
    drawLegs(d, look, pose.crouch, hipY);
    qp.translate(0, hipY);
    qp.rotate(pose.lean);
    drawTorso(d, look);

    QPointF handR = pose.handR, handL = pose.handL;
    const QPointF shoulderR(sw - 1, kShoulderY), shoulderL(-sw + 1, kShoulderY);
    const double heldRad = pose.gunAngle * kPi / 180;
    if (pose.hold == Hold::Aim) {
        handR = aim.handR;
        handL = aim.handL;
    } else if (pose.hold == Hold::Held && pose.twoHands && twoHanded(look.gun)) {
        // The support hand sits nine units along the barrel from the firing hand. In the first
        // lowering cell, with the hand at (6, -16) and the angle at -60, that is about (10.5,
        // -23.8).
        handL = handR + QPointF(std::cos(heldRad), std::sin(heldRad)) * 9;
    }
    const double armW = 4.5 * look.build;

    // The head comes before arms and weapon so that raised hands pass in front of the face. The
    // inner save keeps its tilt away from the arms.
    qp.save();
    qp.translate(0, kHeadY);
    qp.rotate(pose.headTilt);
    drawHead(d, look, pose);
    qp.restore();

    auto arm = [&](QPointF shoulder, QPointF hand, bool right) {
        const QPointF elbow = elbowFor(shoulder, hand, right);
        d.limb(shoulder, elbow, armW, sleeve);
        d.limb(elbow, hand, armW - 0.5, sleeve);
        // Redrawing the last fifth of the forearm lays a second dark outline across the sleeve,
        // which reads as a cuff. Bare arms go without it.
        if (!look.bareArms)
            d.limb(elbow + (hand - elbow) * 0.8, hand, armW - 0.5, sleeve);
    };
    auto hand = [&](QPointF at) { d.oval(at, 2.5, 2.5, look.skin); };
    auto heldGun = [&](QPointF at, double angle, bool mirrored) {
        qp.save();
        qp.translate(at);
        qp.rotate(angle);
        // The left pistol points at 180 - gunAngle, which turns it upside down. Flipping its own y
        // axis puts the grip back underneath.
        if (mirrored)
            qp.scale(1, -1);
        drawGunProfile(d, look.gun);
        qp.restore();
    };

    if (pose.hold == Hold::Aim) {
        arm(shoulderL, handL, false);
        arm(shoulderR, handR, true);
        drawGunAimed(d, look, aim);
        hand(handR);
        hand(handL);
    } else {
        arm(shoulderL, handL, false);
        arm(shoulderR, handR, true);
        if (pose.hold == Hold::Held) {
            heldGun(handR, pose.gunAngle, false);
            if (look.gun == Gun::DualPistols)
                heldGun(handL, 180 - pose.gunAngle, true);
        }
        hand(handR);
        hand(handL);
    }

    // The star sits on the chest in torso coordinates, so it moves with the lean and fall of the
    // body.
    if (pose.impact)
        drawFlash(d, QPointF(-2, -17), pose.impact == 3 ? 2 : 1, cell, true);
    if (pose.flash)
        for (const QPointF& m : aim.muzzles)
            drawFlash(d, m, pose.flash, cell);
    if (pose.smoke) {
        if (pose.hold == Hold::Aim) {
            for (const QPointF& m : aim.muzzles)
                drawSmoke(d, m + QPointF(2, -2), pose.smoke);
        } else {
            // Approximate distance from grip to barrel end in the profile drawing: long for the
            // sniper rifle, 22 for the other two-handed weapons, 14 for handguns. A changed barrel
            // length in drawGunProfile needs a matching value here.
            const double len = look.gun == Gun::Sniper ? 28 : twoHanded(look.gun) ? 22 : 14;
            drawSmoke(d, handR + QPointF(std::cos(heldRad), std::sin(heldRad)) * len + QPointF(0, -3), pose.smoke);
        }
    }
    // Returns to cell coordinates, which the airborne weapon below relies on.
    qp.restore();

    if (pose.hold == Hold::Dropped && pose.dropAt.y() <= 90) {
        qp.save();
        qp.translate(pose.dropAt);
        qp.rotate(pose.dropAngle);
        drawGunProfile(d, look.gun);
        qp.restore();
    }
}

// Falling: the figure turns about its feet towards the viewer's left, so
// its feet slide right to keep the body inside the cell once it lies flat.
void fallTo(Pose& p, double degrees, double bounce = 0)
{
    // The sine runs from 0 upright to 1 lying flat, whichever way the figure falls. At -90 degrees
    // the feet have moved from (50, 97) to (92, 86): 42 to the right to make room for the body,
    // and 11 up so that its lower half isn't cut off by the cell's edge.
    const double s = std::sin(std::abs(degrees) * kPi / 180);
    p.rot = degrees;
    p.at = QPointF(50 + 42 * s, 97 - 11 * s - bounce);
}

// Turns a cell number from 0 to 21 into a body position that is the same for all characters. The
// tables are indexed without a check: ten keys for cells 1 to 10 and seven for cells 15 to 21, so
// adding a cell means adding a key and moving the limits.
Pose poseFor(int cell)
{
    Pose p;
    if (cell == 0)
        return p;
    if (cell <= 10) {
        struct Key {
            double rot, crouch, lean, head;
            QPointF r, l;
            int impact;
            Eyes eyes;
        };
        // The fall speeds up, overshoots to -92 in cell 8 and settles at -90. Cell 9 also lifts
        // the body by two units, a small bounce before it lies still in cell 10.
        static const Key keys[] = {
            {-3, 0.05, -6, 14, {19, -40}, {-19, -38}, 3, Eyes::Squint},
            {-9, 0.25, -10, 22, {21, -30}, {-21, -42}, 1, Eyes::Shut},
            {-18, 0.45, -12, 25, {19, -20}, {-22, -32}, 0, Eyes::Shut},
            {-30, 0.55, -10, 24, {16, -12}, {-22, -24}, 0, Eyes::Shut},
            {-45, 0.5, -8, 20, {14, -6}, {-20, -18}, 0, Eyes::Shut},
            {-60, 0.4, -6, 16, {13, -2}, {-18, -30}, 0, Eyes::Shut},
            {-76, 0.3, -4, 12, {12, 2}, {-16, -38}, 0, Eyes::Shut},
            {-92, 0.2, -2, 8, {12, 4}, {-14, -42}, 0, Eyes::Shut},
            {-90, 0.1, 0, 6, {13, 4}, {-12, -44}, 0, Eyes::Shut},
            {-90, 0.05, 0, 4, {13, 3}, {-12, -44}, 0, Eyes::Shut},
        };
        const Key& k = keys[cell - 1];
        fallTo(p, k.rot, cell == 9 ? 2 : 0);
        p.crouch = k.crouch;
        p.lean = k.lean;
        p.headTilt = k.head;
        p.handR = k.r;
        p.handL = k.l;
        p.impact = k.impact;
        p.eyes = k.eyes;
        // The weapon is still in the right hand here, pointing almost straight up. twoHands has to
        // be off, or drawFigure would put the flung-out left hand back on the barrel.
        if (cell == 1) {
            p.hold = Hold::Held;
            p.gunAngle = -75;
            p.twoHands = false;
        } else {
            // The weapon flies out of the hands and lands by the feet.
            static const QPointF flight[] = {{84, 20}, {88, 54}, {70, 96}};
            static const double spin[] = {50, 150, 176};
            // Cells 2 and 3 take the two points in the air; from cell 4 on the index stays at 2
            // and the weapon rests at (70, 96).
            const int f = std::min(cell - 2, 2);
            p.hold = Hold::Dropped;
            p.dropAt = flight[f];
            p.dropAngle = spin[f];
        }
        return p;
    }
    // Firing: the flash dies over three cells, then the weapon comes down.
    const int f = cell - 11;
    if (f <= 3) {
        // Cells 11 to 14 give flash 3, 2, 1, 0 and smoke 0, 1, 2, 3. The hold stays at Aim, which
        // puts both at the muzzles from aimPoints.
        p.flash = std::max(0, 3 - f);
        p.smoke = f;
        p.eyes = f == 0 ? Eyes::Squint : Eyes::Open;
        // The recoil: the body jumps by one unit and leans three degrees, then one degree in the
        // next cell, then stands straight.
        if (f == 0) {
            p.at += QPointF(1, -1);
            p.headTilt = -4;
            p.lean = 3;
        } else if (f == 1) {
            p.lean = 1;
        }
        return p;
    }
    struct Key {
        double angle;
        QPointF r;
        bool both;
        int smoke;
    };
    static const Key keys[] = {
        {-60, {6, -16}, true, 4}, {-30, {8, -13}, true, 3}, {5, {10, -9}, true, 3},  {40, {12, -6}, true, 2},
        {65, {13, -3}, false, 1}, {82, {13, -1}, false, 0}, {90, {13, 0}, false, 0},
    };
    const Key& k = keys[f - 4];
    p.hold = Hold::Held;
    p.gunAngle = k.angle;
    p.handR = k.r;
    p.twoHands = k.both;
    // While both hands hold a two-handed weapon drawFigure computes the left hand, so no position
    // is needed. Once it lets go, at f = 8, 9 and 10, the hand hangs at the side and sinks through
    // y = -1, 0 and 1.
    p.handL = k.both ? QPointF() : QPointF(-13, -1 + (f - 8));
    p.smoke = k.smoke;
    p.smile = f >= 8;
    // Pistol fighters keep the off hand free; dual pistols mirror the right.
    return p;
}

// Corrects the shared pose where the weapon calls for it. With two pistols the left hand mirrors
// the right while the weapons are lowered, (12, -6) giving (-12, -6). The test for rot == 0 leaves
// out cell 1, where the weapon is also held but the arms are flung up by the hit.
Pose adjustForLook(Pose p, const Look& look)
{
    if (look.gun == Gun::DualPistols && p.hold == Hold::Held && p.rot == 0)
        p.handL = QPointF(-p.handR.x(), p.handR.y());
    return p;
}

// Builds the table on the first call and returns a reference into it that stays valid until the
// program ends. The index must be 0 to 10, is not checked, and also gives the number in the file
// name, so reordering the characters renames their pictures.
const Look& lookFor(int i)
{
    // Eleven characters, each with its own silhouette up top and its own
    // dominant colour, so players tell them apart before the door is open.
    static const std::vector<Look> looks = [] {
        const QColor fair(236, 192, 156), tan(206, 150, 106), brown(150, 96, 62), deep(104, 66, 44),
            olive(196, 160, 112);
        std::vector<Look> v;
        // One variable serves for all characters. Each braced assignment replaces the whole Look
        // and puts the flags back to false, so flags are set after it and don't carry over to the
        // next character.
        Look l{};
        // 0 Soldier: green fatigues and helmet, assault rifle.
        l = {Head::Helmet,
             Gun::Rifle,
             1.0,
             tan,
             QColor(70, 50, 30),
             QColor(92, 112, 62),
             QColor(70, 88, 48),
             QColor(82, 96, 58),
             QColor(70, 56, 40),
             QColor(86, 104, 58),
             QColor(60, 72, 40)};
        l.camo = true;
        v.push_back(l);
        // 1 Commando: red beret, black vest over bare arms, SMG, broad.
        l = {Head::Beret,
             Gun::Smg,
             1.22,
             brown,
             QColor(30, 24, 20),
             QColor(84, 88, 96),
             QColor(52, 56, 62),
             QColor(72, 78, 60),
             QColor(48, 46, 44),
             QColor(196, 30, 36),
             QColor(240, 210, 80)};
        l.bareArms = true;
        l.vest = true;
        v.push_back(l);
        // 2 Cowboy: wide brown hat, blue shirt, revolver, moustache.
        l = {Head::CowboyHat,
             Gun::Revolver,
             1.0,
             tan,
             QColor(110, 70, 40),
             QColor(70, 110, 180),
             QColor(150, 96, 50),
             QColor(72, 86, 130),
             QColor(110, 66, 34),
             QColor(150, 100, 56),
             QColor(80, 50, 30)};
        l.moustache = true;
        l.vest = true;
        v.push_back(l);
        // 3 Hunter: orange cap and vest, bearded, double shotgun, bulky.
        l = {Head::Cap,
             Gun::Shotgun,
             1.2,
             fair,
             QColor(150, 80, 40),
             QColor(150, 40, 40),
             QColor(240, 120, 20),
             QColor(100, 86, 64),
             QColor(90, 64, 40),
             QColor(240, 120, 20),
             QColor(60, 60, 60)};
        l.beard = true;
        l.vest = true;
        v.push_back(l);
        // 4 Ranger: purple hood, masked, crossbow, slim.
        l = {Head::Hood,
             Gun::Crossbow,
             0.85,
             olive,
             QColor(40, 30, 30),
             QColor(104, 64, 150),
             QColor(150, 110, 200),
             QColor(72, 56, 96),
             QColor(60, 46, 70),
             QColor(120, 74, 170),
             QColor(72, 46, 104)};
        v.push_back(l);
        // 5 Gangster: fedora, grey suit and tie, drum-fed gun.
        l = {Head::Fedora,
             Gun::Tommy,
             1.05,
             fair,
             QColor(40, 30, 24),
             QColor(120, 124, 136),
             QColor(180, 30, 40),
             QColor(104, 108, 120),
             QColor(36, 36, 40),
             QColor(54, 54, 62),
             QColor(180, 30, 40)};
        l.tie = true;
        v.push_back(l);
        // 6 Bruiser: bald, white vest, rocket tube, the widest of all.
        l = {Head::Bald,
             Gun::Launcher,
             1.35,
             fair,
             QColor(150, 100, 60),
             QColor(236, 236, 230),
             QColor(200, 200, 196),
             QColor(64, 84, 120),
             QColor(46, 40, 36),
             QColor(0, 0, 0),
             QColor(0, 0, 0)};
        // The black hat colours above are fillers: a bald head paints nothing from them, and
        // neither do the long hair and mohawk further down.
        l.bareArms = true;
        l.beard = true;
        v.push_back(l);
        // 7 Agent: long red hair, black suit, silenced pistol, slim.
        l = {Head::LongHair,
             Gun::Pistol,
             0.85,
             fair,
             QColor(210, 74, 30),
             QColor(70, 72, 84),
             QColor(232, 232, 236),
             QColor(62, 64, 76),
             QColor(40, 40, 46),
             QColor(0, 0, 0),
             QColor(0, 0, 0)};
        l.tie = true;
        v.push_back(l);
        // 8 Pirate: red bandana, eye patch, striped shirt, blunderbuss.
        l = {Head::Bandana,
             Gun::Blunderbuss,
             1.0,
             tan,
             QColor(84, 52, 30),
             QColor(236, 236, 236),
             QColor(40, 70, 160),
             QColor(120, 86, 50),
             QColor(60, 40, 26),
             QColor(210, 34, 34),
             QColor(250, 250, 250)};
        l.stripes = true;
        l.eyepatch = true;
        l.beard = true;
        v.push_back(l);
        // 9 Arctic sniper: fur hat with flaps, white parka, scoped rifle.
        l = {Head::Ushanka,
             Gun::Sniper,
             1.08,
             fair,
             QColor(150, 110, 70),
             QColor(214, 226, 236),
             QColor(150, 176, 200),
             QColor(170, 184, 200),
             QColor(90, 100, 116),
             QColor(104, 76, 54),
             QColor(168, 140, 110)};
        l.vest = false;
        v.push_back(l);
        // 10 Punk: green mohawk, shades, leather jacket, a pistol in each hand.
        l = {Head::Mohawk,
             Gun::DualPistols,
             0.95,
             deep,
             QColor(60, 220, 60),
             QColor(226, 48, 130),
             QColor(58, 58, 66),
             QColor(60, 70, 120),
             QColor(40, 36, 34),
             QColor(0, 0, 0),
             QColor(0, 0, 0)};
        l.shades = true;
        l.vest = true;
        // The jacket flag colours the sleeves alone; the vest flag supplies the open front in the
        // same trim colour, so the two belong together here.
        l.jacket = true;
        v.push_back(l);
        // A little more bulk all round than the proportions above suggest:
        // at 1:1 on the desktop, thin figures read as sticks.
        for (Look& each : v)
            each.build *= 1.12;
        // With the factor applied, the slimmest build of 0.85 becomes 0.952 and the widest of 1.35
        // becomes 1.512, which is just over 15 units of shoulder on each side of the centre.
        return v;
    }();
    return looks[size_t(i)];
}

// Fixed ordering of the palette (black first, then by value) keeps the files
// identical from run to run whatever order the colours were met in.
QImage toIndexed(const QImage& argb)
{
    // Used as a sorted set; the mapped value has no meaning. The picture must have 32 bits per
    // pixel, since its lines are read as QRgb, and the top byte is forced to opaque both here and
    // in the second pass so that equal colours compare equal.
    std::map<QRgb, int> seen;
    // Black gets entry 0 even if the picture has none, and the loop that fills the table skips it
    // so that it isn't listed twice.
    seen[qRgb(0, 0, 0)] = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            seen.emplace(line[x] | 0xff000000u, 0);
    }
    QList<QRgb> table{qRgb(0, 0, 0)};
    for (const auto& [rgb, unused] : seen)
        if (rgb != qRgb(0, 0, 0))
            table << rgb;
    // Indices are single bytes, so the table is cut to 256 entries. Pixels of a colour that was
    // cut find no index and take 0, black. This prints a message but doesn't stop the run or make
    // writeAvatars report failure.
    if (table.size() > 256) {
        std::fprintf(stderr, "artgen: strip uses %d colours, more than a palette holds\n", int(table.size()));
        table.resize(256);
    }
    QHash<QRgb, uchar> index;
    for (int i = 0; i < table.size(); ++i)
        index.insert(table[i], uchar(i));
    QImage out(argb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            o[x] = index.value(in[x] | 0xff000000u, 0);
    }
    return out;
}

// Draws one character's 22 cells in RGB and converts the result. who is a lookFor index.
QImage strip(int who)
{
    QImage img(1100, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Look& look = lookFor(who);
    for (int cell = 0; cell < 22; ++cell) {
        const QRect r((cell % 11) * 100, (cell / 11) * 100, 100, 100);
        p.save();
        // The clip is set before the translation because r is in strip coordinates; it keeps a
        // long barrel or a flash from spilling into the neighbouring cell. Cell 13, for example,
        // is column 2 of the second row and starts at (200, 100). The restore drops both clip and
        // offset for the next cell.
        p.setClipRect(r);
        p.translate(r.topLeft());
        drawFigure(p, look, adjustForLook(poseFor(cell), look), cell);
        p.restore();
    }
    // Painting has to be finished before the pixels are read for the conversion.
    p.end();
    return toIndexed(img);
}

} // namespace

// Writes avatar00.png to avatar10.png into dir, which must already exist because nothing here
// creates it, and replaces files of the same name. It stops at the first one that can't be saved
// and returns false, leaving those already written in place.
bool writeAvatars(const QString& dir)
{
    const QDir out(dir);
    for (int i = 0; i < 11; ++i) {
        const QString path = out.filePath(QString::asprintf("avatar%02d.png", i));
        if (!strip(i).save(path, "PNG")) {
            std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace artgen
