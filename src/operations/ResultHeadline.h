#pragma once
// A machine's result text as the batch window's row shows it: the reason
// first and raw record bytes shortened, so the cause can be read without
// opening the row. The full text stays in the row's details.

#include <QString>

namespace tv {

// "rsiInitWsock Failed, rsiInitWsock(Host, Port) (connection to 127.0.0.1:3101
// refused)" reads "Connection to 127.0.0.1:3101 refused: rsiInitWsock Failed,
// rsiInitWsock(Host, Port)"; a run of more than 32 hexadecimal digits keeps its
// first 16 and an ellipsis. Other texts stay as they are.
QString ResultHeadline(const QString& resultText);

} // namespace tv
