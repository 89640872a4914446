# Run after JUCE writes an LV2 bundle's data (cmake -D TTL=.../dsp.ttl -P this file).
# JUCE names the maintainer's e-mail as an IRI, and with no address given writes <>, which
# LV2 readers resolve against the file itself and show hosts as the maintainer's e-mail
# (a file URL). The instrument gives no address, so the line goes.
file(READ "${TTL}" text)
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" text "${text}")
file(WRITE "${TTL}" "${text}")
