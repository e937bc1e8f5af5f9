# Debian package of the programs and their manual pages.
