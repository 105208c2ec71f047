// The chat box's line limit and the choice of the address the set-up panel
// shows: plain functions, tested with made-up inputs.

#include "netui/chatlines.h"
#include "netui/localaddress.h"

#include <QTest>

using namespace pm::netui;

namespace {

// Both ends are included, so lines(2, 26) holds 25 lines. The breaks stand between lines and not
// after the last one, which matters because the results are compared as whole strings.
QString lines(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QStringLiteral("line %1").arg(i);
    return l.join(QStringLiteral("\r\n"));
}

// The up and loopback flags are taken as given and not worked out from the addresses, so a row can
// combine them freely.
InterfaceAddresses itf(const QString& name, bool up, bool loopback, QStringList addresses)
{
    InterfaceAddresses i;
    i.name = name;
    i.up = up;
    i.loopback = loopback;
    for (const QString& a : addresses)
        i.addresses << QHostAddress(a);
    return i;
}

// The header ends in a line feed, so a row can be appended to it directly. Fields are separated by
// tabs, with two of them after Mask.
const QString kRouteHeader
    = QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and feeds its
// namesake once per row.
class TestNetUiText : public QObject {
    Q_OBJECT
private slots:
    void trimChatLines_data()
    {
        // Columns must be added before the first row, and each row streams its values in the same
        // order and with the same types.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one line") << "only"
                                  << "only";
        QTest::newRow("25 lines kept") << lines(1, 25) << lines(1, 25);
        QTest::newRow("26 lose the oldest") << lines(1, 26) << lines(2, 26);
        QTest::newRow("40 keep the last 25") << lines(1, 40) << lines(16, 40);
        // Only CR LF pairs break lines: a lone LF or CR stays inside its line.
        QTest::newRow("lone LF and CR") << lines(1, 24) + "\r\nA\nB\rC" << lines(1, 24) + "\r\nA\nB\rC";
        // 25 breaks make 25 empty lines before "last", 26 in all. Dropping the oldest removes one
        // break and leaves 24.
        QTest::newRow("empty lines count")
            << QString("\r\n").repeated(25) + "last" << QString("\r\n").repeated(24) + "last";
    }
    void trimChatLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TrimChatLines(text), expected);
    }

    void appendKeepsTheNewestLine()
    {
        QString box = QStringLiteral("Created a new game.");
        for (int i = 1; i <= 30; ++i)
            box = appendChatLine(box, QStringLiteral("line %1").arg(i));
        QCOMPARE(box, lines(6, 30));
    }

    void defaultRouteInterface_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default route second") << kRouteHeader
                + "eth1\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                  "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                              << "wlan0";
        // Apart from interface and metric this row differs from the wlan0 one above in its flags:
        // 0002 lacks the lowest bit that 0003 has, and the route is passed over.
        QTest::newRow("a route that is down")
            << kRouteHeader + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
            << "";
        QTest::newRow("no default route") << kRouteHeader + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
                                          << "";
        QTest::newRow("empty file") << ""
                                    << "";
        QTest::newRow("header only") << kRouteHeader << "";
    }
    void defaultRouteInterface()
    {
        QFETCH(QString, table);
        QFETCH(QString, expected);
        // The full qualification is needed: inside the class the plain name finds this slot, which
        // hides the function under test.
        QCOMPARE(pm::netui::defaultRouteInterface(table), expected);
    }

    void chooseLocalAddress_data()
    {
        QTest::addColumn<QList<InterfaceAddresses>>("interfaces");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("others");
        const auto lo = itf("lo", true, true, {"127.0.0.1", "::1"});
        const auto docker = itf("docker0", true, false, {"172.17.0.1"});
        // The IPv6 address comes first on purpose: the IPv4 one must be found behind it.
        const auto wlan = itf("wlan0", true, false, {"fe80::1", "192.168.1.20"});
        const auto down = itf("eth0", false, false, {"10.0.0.5"});
        QTest::newRow("the default route's, not the first") << QList<InterfaceAddresses>{lo, docker, wlan} << "wlan0"
                                                            << "192.168.1.20" << QStringList{"172.17.0.1"};
        // With no route name, lo is skipped as loopback and eth0 as down, so docker0 is shown. The
        // address of eth0 is not among the others either.
        QTest::newRow("no routing table: first that is up") << QList<InterfaceAddresses>{lo, down, docker, wlan} << ""
                                                            << "172.17.0.1" << QStringList{"192.168.1.20"};
        // tun0 is the default route but has no IPv4 address, so the choice falls through to wlan0,
        // and fd00::2 is not offered as an alternative.
        QTest::newRow("route on an interface without IPv4")
            << QList<InterfaceAddresses>{lo, itf("tun0", true, false, {"fd00::2"}), wlan} << "tun0"
            << "192.168.1.20" << QStringList{};
        QTest::newRow("only loopback") << QList<InterfaceAddresses>{lo} << ""
                                       << "127.0.0.1" << QStringList{};
        QTest::newRow("nothing at all") << QList<InterfaceAddresses>{} << "eth0"
                                        << "127.0.0.1" << QStringList{};
    }
    void chooseLocalAddress()
    {
        QFETCH(QList<InterfaceAddresses>, interfaces);
        QFETCH(QString, route);
        QFETCH(QString, shown);
        QFETCH(QStringList, others);
        const LocalAddress a = pm::netui::chooseLocalAddress(interfaces, route);
        QCOMPARE(a.shown, shown);
        QCOMPARE(a.others, others);
    }
};

QTEST_GUILESS_MAIN(TestNetUiText)
#include "test_netuitext.moc"
