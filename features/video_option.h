// The value of the "video" option.
#pragma once

// Reads the comma-separated items behind "efifb:" into `boot_options.video`: "mode=N",
// "WxH[-rgb|-bgr|-DEPTH]", "auto" and "list". The last one wins, and any other is passed over.
void parse_efifb_options(const char* text);
