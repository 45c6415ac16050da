# What the example user file (examples/userfile.dat) gives on the day before and on the day of
# its youngest user's seventh birthday (born 2020-06-01): the report korvante writes and the
# list `korvante-users list --csv` prints. Sourced by the Debian package's tests and the
# Windows ZIP's check; each function writes the expected bytes to standard output.

# example_bar LENGTH: a bar of LENGTH block characters (byte 220).
example_bar() {
  example_i=0
  while [ "$example_i" -lt "$1" ]; do
    printf '\334'
    example_i=$((example_i + 1))
  done
}

# example_report DATE: AGESTATS.TXT for DATE, 2027-05-31 (eight users counted) or 2027-06-01
# (nine).
example_report() {
  case $1 in
    2027-05-31) set -- 1 6 2 12 2 12 37.8 ;;
    2027-06-01) set -- 2 11 2 11 2 11 34.3 ;;
    *) echo "example_report: no report for $1" >&2; return 1 ;;
  esac
  printf '\r\n Age Breakdown\r\n\r\n'
  printf ' 12 and under:    %s %s\r\n' "$1" "$(example_bar "$2")"
  printf ' 13 to 17    :    %s %s\r\n' "$3" "$(example_bar "$4")"
  printf ' 18 to 24    :    1 %s\r\n' "$(example_bar 6)"
  printf ' 25 to 29    :    0 \r\n'
  printf ' 30 to 39    :    1 %s\r\n' "$(example_bar 6)"
  printf ' 40 to 49    :    1 %s\r\n' "$(example_bar 6)"
  printf ' 50 to 59    :    0 \r\n'
  printf ' 60 and over :    %s %s\r\n' "$5" "$(example_bar "$6")"
  printf '\r\n Average Age : %s\r\n\r\n' "$7"
}

# example_csv: `korvante-users list --date 2027-05-31 --csv` of the example: every verdict.
example_csv() {
  printf '%s\r\n' \
    record,birth_year,birth_month,birth_day,inclusion,age,status,band \
    1,1990,3,16,1,37,counted,5 \
    2,2012,1,9,1,15,counted,2 \
    3,1958,11,30,1,68,counted,8 \
    4,2003,7,4,1,23,counted,3 \
    5,1979,5,21,1,48,counted,6 \
    6,2015,9,12,1,11,counted,1 \
    7,1944,2,29,1,83,counted,8 \
    '8,2020,6,1,1,6,under 7,' \
    9,1986,12,24,0,40,excluded, \
    10,2009,10,10,1,17,counted,2
}
