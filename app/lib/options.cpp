// Command line of the zavid executable (filled in with the hosts).
