#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Runs a case's COMMAND as its child, in a scratch folder of its own under
# TMPDIR, which the command finds in TEMPGRID_SCRATCH, as the subreaper of
# all that it starts: a process whose parent is gone, in a session of its
# own too, becomes this one's child, as the kernel tracks it, whatever its
# environment. Once the command has ended, each such child is given a
# second after SIGTERM, then SIGKILL, until none is left, and the scratch
# folder goes. No child is reaped before it is signalled, so that no pid
# that it signals can be another process's by then. A SIGTERM, SIGHUP or
# SIGINT of this one goes to the command too. It exits as the command did.
# usage: subreaper.pl COMMAND...   (as tests/lib.sh's run_cases runs a case)
use strict;
use warnings;
use File::Temp qw(tempdir);
use POSIX qw(WNOHANG);

sub harness_failure {
	print STDERR "subreaper.pl: the harness failed, not what it tests: @_\n";
	exit 99;
}

eval { require 'syscall.ph'; 1 } or harness_failure("perl has no syscall.ph (Debian's perl): $@");
# PR_SET_CHILD_SUBREAPER, of linux/prctl.h.
syscall(&SYS_prctl, 36, 1, 0, 0, 0) == 0 or harness_failure("prctl(PR_SET_CHILD_SUBREAPER): $!");
my $scratch = eval { tempdir('tmp.XXXXXXXXXX', TMPDIR => 1) } or harness_failure("no scratch folder: $@");

my $case = fork // harness_failure("fork: $!");
if ($case == 0) {
	$ENV{TEMPGRID_SCRATCH} = $scratch;
	exec { $ARGV[0] } @ARGV or harness_failure("exec $ARGV[0]: $!");
}
$SIG{$_} = sub { kill $_[0], $case } for qw(TERM HUP INT);
my $waited;
do { $waited = waitpid($case, 0) } while ($waited == -1 && $!{EINTR});
$waited == $case or harness_failure("waitpid of the case: $!");
my $status = $?;
$SIG{$_} = 'IGNORE' for qw(TERM HUP INT);

# children: this one's children whose state is not Z, read from /proc:
# the parent follows the state, after the last ") " of the command's name.
sub children {
	my @alive;
	opendir(my $proc, '/proc') or harness_failure("/proc cannot be read: $!");
	for my $pid (grep { /^[0-9]+$/ } readdir $proc) {
		open(my $stat, '<', "/proc/$pid/stat") or next;
		my $line = <$stat> // next;
		push @alive, $pid if $line =~ /.*\) (\S) ([0-9]+) /s && $1 ne 'Z' && $2 == $$;
	}
	return @alive;
}
# Each child is sent SIGTERM once, then, a second on, SIGKILL until it is
# gone, for ten seconds at most.
my %termed;
for my $round (1 .. 110) {
	my @alive = children() or last;
	if ($round <= 10) {
		my @new = grep { !$termed{$_}++ } @alive;
		kill 'TERM', @new if @new;
	} else {
		kill 'KILL', @alive;
	}
	select(undef, undef, undef, 0.1);
	1 while waitpid(-1, WNOHANG) > 0;
}
my @left = children();
harness_failure("SIGKILL left the processes @left") if @left;

system('chmod', '-R', 'u+w', $scratch);
system('rm', '-rf', $scratch) == 0 or harness_failure("the scratch folder $scratch cannot be removed");
exit($status & 127 ? 128 + ($status & 127) : $status >> 8);
