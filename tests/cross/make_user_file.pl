#!/usr/bin/perl
# make_user_file.pl SEED RECORDS TAIL OUTPUT [raw]
# Writes RECORDS user records of 370 bytes drawn from SEED, then TAIL bytes of one more
# record. The records mix ordinary dates of birth with the values the age rule has to survive:
# months and days out of range, years far in the past or future, zero and odd inclusion words.
# With "raw" every byte of the file is drawn instead. The generator is our own, so a seed gives
# the same file with any Perl.
use strict;
use warnings;

my ($seed, $records, $tail, $output, $mode) = @ARGV;
die "usage: make_user_file.pl SEED RECORDS TAIL OUTPUT [raw]\n" unless defined $output;
$mode //= 'fields';

my $state = $seed & 0x7fffffff;
sub draw {    # 0 .. $_[0] - 1
  my ($limit) = @_;
  $state = ($state * 1103515245 + 12345) & 0x7fffffff;
  return ($state >> 8) % $limit;
}
sub pick { return $_[draw(scalar @_)]; }

# The bytes the program never reads are drawn once per file, which keeps large files quick.
my $filler = pack('C*', map { draw(256) } 1 .. 370);

sub record {
  return pack('C*', map { draw(256) } 1 .. 370) if $mode eq 'raw';
  my $kind = draw(100);
  my ($year, $month, $day);
  if ($kind < 80) {
    ($year, $month, $day) = (1945 + draw(85), 1 + draw(12), 1 + draw(31));
  } elsif ($kind < 90) {
    ($year, $month, $day) = (pick(-30743, -30744, -30745, -32768, 32767, -1, 0, 1980, 2099),
                             pick(0, 1, 12, 13, 255, 1 + draw(12)), pick(0, 1, 31, 32, 255));
  } else {
    ($year, $month, $day) = (draw(65536) - 32768, draw(256), draw(256));
  }
  my $inclusion = draw(4) == 0 ? 0 : pick(1, 0x0100, 0xFFFF, 1 + draw(65535));
  my $record = $filler;
  substr($record, 314, 4) = pack('CCs<', $month, $day, $year);
  substr($record, 350, 2) = pack('v', $inclusion);
  return $record;
}

open(my $file, '>:raw', $output) or die "make_user_file.pl: cannot write $output: $!\n";
print $file record() for 1 .. $records;
print $file substr(record(), 0, $tail) if $tail > 0;
close($file) or die "make_user_file.pl: cannot write $output: $!\n";
