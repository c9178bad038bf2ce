/* The reference for the demo server's figures: the least a TLS server on OpenSSL must do to
 * answer the same requests. One thread per connection, keep-alive, the head read up to its
 * blank line, a Content-Length body read and dropped, and one fixed small JSON answer.
 *
 *   veltrane_bench_reference_tls CERT.pem KEY.pem     prints "port N", then serves until killed
 */
#define _GNU_SOURCE /* memmem */
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

/* One context shared by every connection thread, set up in main before the first accept. */
static SSL_CTX *context;

/* The Content-Length of 36 matches the JSON body exactly. */
static const char answer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\nContent-Length: 36\r\n\r\n"
    "{\"code\":1,\"msg\":\"ok\",\"version\":null}";

/* Each thread handshakes, then loops over head, body and answer until a read, a write or the
   handshake fails, and then frees its SSL and closes its socket. */
static void *serve(void *arg)
{
    int fd = (int)(long)arg;
    SSL *ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    char buffer[65536];
    size_t held = 0;
    if (SSL_accept(ssl) != 1) goto done;
    for (;;) {
        char *end;
        /* the head */
        while ((end = memmem(buffer, held, "\r\n\r\n", 4)) == NULL) {
            /* A head that fills the 64 KiB buffer without a blank line ends the connection. */
            if (held == sizeof buffer) goto done;
            int n = SSL_read(ssl, buffer + held, (int)(sizeof buffer - held));
            if (n <= 0) goto done;
            held += (size_t)n;
        }
        size_t headLength = (size_t)(end - buffer) + 4;
        unsigned long long body = 0;
        /* Walks the head line by line; the last Content-Length line wins, and none means no body. */
        for (char *line = buffer; line < end; line = strstr(line, "\r\n") + 2) {
            if (strncasecmp(line, "Content-Length:", 15) == 0) body = strtoull(line + 15, NULL, 10);
        }
        /* the body, dropped */
        size_t inBuffer = held - headLength;
        /* Bytes already read past the head belong to the body first. Anything beyond it moves to
           the buffer's start as the next request. With held 300, a 200-byte head and a 50-byte
           body, 50 bytes move down and held becomes 50. */
        if (inBuffer >= body) {
            memmove(buffer, buffer + headLength + body, inBuffer - body);
            held = inBuffer - body;
        } else {
            /* Otherwise the rest of the body is read and dropped in buffer-sized chunks. */
            body -= inBuffer;
            held = 0;
            while (body > 0) {
                int n = SSL_read(ssl, buffer, (int)(body < sizeof buffer ? body : sizeof buffer));
                if (n <= 0) goto done;
                body -= (unsigned long long)n;
            }
        }
        /* sizeof answer counts the terminating zero, hence the minus 1. */
        if (SSL_write(ssl, answer, (int)sizeof answer - 1) <= 0) goto done;
    }
done:
    SSL_free(ssl);
    close(fd);
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s CERT.pem KEY.pem\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    context = SSL_CTX_new(TLS_server_method());
    /* TLS 1.2 is the lowest version accepted. */
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context, argv[1]) != 1
        || SSL_CTX_use_PrivateKey_file(context, argv[2], SSL_FILETYPE_PEM) != 1) {
        ERR_print_errors_fp(stderr);
        return 1;
    }
    /* Bound to loopback with port 0, so the system picks the port; getsockname reads it back for
       the printed line. */
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    struct sockaddr_in addr = {0};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (bind(listener, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(listener, 1024) != 0) return 1;
    getsockname(listener, (struct sockaddr *)&addr, &length);
    printf("port %d\n", ntohs(addr.sin_port));
    /* stdout is a pipe and therefore fully buffered, so the flush makes the port line reach the
       parent now. */
    fflush(stdout);
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) continue;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        pthread_t thread;
        /* The descriptor travels in the thread argument as a long. Detached threads release their
           own resources on exit. */
        pthread_create(&thread, NULL, serve, (void *)(long)fd);
        pthread_detach(thread);
    }
}
